#pragma once
// The process's collection mode (and stride) for the tests, with the CPU
// limit that goes with it: interpreters made, and runs set up, meanwhile
// collect and are timed that way.
//
// Runs in the checking modes have no CPU limit. A collection every few safe
// points, or after every allocation, makes a run's CPU time grow with its
// heap: a run whose point is its answer, its steps or its memory would end
// at the CPU limit on a slow or loaded machine, and pass on a fast one. The
// server's mode keeps the limit each run is given, so a test about the CPU
// budget runs in it (CollectionModeScope(CollectionMode::WhenDue)).

#include <cstdint>

#include "interpreter/collector.hpp"
#include "interpreter/cpu_limit_setting.hpp"

namespace js::testing {

inline void use_collection_mode(CollectionMode mode, std::uint32_t stride = 1) {
    set_collection_mode(mode, stride);
    set_cpu_limit_use(mode == CollectionMode::WhenDue ? CpuLimitUse::AsGiven : CpuLimitUse::Lifted);
}

// Sets the mode for one test and restores the one before after.
class CollectionModeScope {
public:
    explicit CollectionModeScope(CollectionMode mode, std::uint32_t stride = 1)
        : m_before(collection_mode_now()), m_stride_before(collection_stride_now()) {
        use_collection_mode(mode, stride);
    }
    ~CollectionModeScope() { use_collection_mode(m_before, m_stride_before); }
    CollectionModeScope(const CollectionModeScope&) = delete;
    CollectionModeScope& operator=(const CollectionModeScope&) = delete;

private:
    CollectionMode m_before;
    std::uint32_t m_stride_before;
};

}  // namespace js::testing
