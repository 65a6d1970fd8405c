#pragma once
// Large blocks: the C library maps every block of k_mapped_block_bytes or
// more afresh and unmaps it when it is freed (run_with_stack sets that
// threshold), so the first write to each page of such a block faults.
// Measured at about 7 ns a byte, some fifty times a copy into memory in
// use, and about what an interpreted step costs: work that makes such a
// block pays for its bytes at k_mapped_bytes_per_step on top of its own
// price, so that a loop of it meets the step limit in about the time a
// plain loop does.

#include <cstddef>
#include <cstdint>

namespace js {

inline constexpr std::size_t k_mapped_block_bytes = std::size_t{4} << 20;
inline constexpr std::uint64_t k_mapped_bytes_per_step = 2;

// The steps that making a new block of `bytes` bytes costs beyond the work
// that fills it: none below the threshold, where freed blocks are reused.
inline constexpr std::uint64_t mapped_block_steps(std::size_t bytes) {
    return bytes >= k_mapped_block_bytes ? bytes / k_mapped_bytes_per_step : 0;
}

}  // namespace js
