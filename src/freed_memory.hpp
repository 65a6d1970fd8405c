#pragma once
// Giving back to the system the memory that script runs have freed.
//
// A run frees everything it held, but the C library keeps freed blocks in
// its per-thread arenas (small ones unmerged) and never returns those pages
// by itself: a wave of large runs would leave the server holding its peak
// for good, out of sight of the engine's memory ceiling, which counts live
// bytes. Trimming merges every arena's free blocks and returns their whole
// pages, but the next run must fault back in whatever it needs, so it is
// done when it pays: at once after a run that held much, and otherwise once
// the runs have stopped for a moment, off the path of any answer.

#include <cstdint>

namespace varn {

// One script run, from before the engine starts until its memory is freed.
class RunMemory {
public:
    RunMemory();
    ~RunMemory();
    RunMemory(const RunMemory&) = delete;
    RunMemory& operator=(const RunMemory&) = delete;

    // The most bytes the run held, once it has ended.
    void ended(std::uint64_t peak_bytes);

private:
    std::uint64_t m_peak = 0;
};

}  // namespace varn
