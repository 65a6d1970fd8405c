#pragma once
// Sets the process's collection mode (and stride) for one test and restores
// them after: interpreters made meanwhile collect that way.

#include <cstdint>

#include "interpreter/collector.hpp"

namespace js::testing {

class CollectionModeScope {
public:
    explicit CollectionModeScope(CollectionMode mode, std::uint32_t stride = 1)
        : m_before(collection_mode_now()), m_stride_before(collection_stride_now()) {
        set_collection_mode(mode, stride);
    }
    ~CollectionModeScope() { set_collection_mode(m_before, m_stride_before); }
    CollectionModeScope(const CollectionModeScope&) = delete;
    CollectionModeScope& operator=(const CollectionModeScope&) = delete;

private:
    CollectionMode m_before;
    std::uint32_t m_stride_before;
};

}  // namespace js::testing
