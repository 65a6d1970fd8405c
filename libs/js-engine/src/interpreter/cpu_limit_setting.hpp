#pragma once
// How runs take the CPU limit they are given, for the whole process: as
// given unless a test changes it. Only tests reach this header; an embedding
// sets a run's CPU limit through RunLimits alone.

#include <cstdint>

namespace js {

enum class CpuLimitUse : std::uint8_t {
    AsGiven,
    // No CPU limit at all. For the tests' checking collection modes, whose
    // collections make a run's CPU time grow with its heap: there the time a
    // run takes says nothing about the script.
    Lifted,
};

// Applies to runs whose limits are set from now on (Interpreter::set_limits).
void set_cpu_limit_use(CpuLimitUse use);
CpuLimitUse cpu_limit_use_now();

// A limit taken as given is made this many times smaller (1 unless set): a
// pass over the tests with a smaller limit shows which outcomes depend on
// the machine's speed.
void set_cpu_limit_divisor(std::uint32_t divisor);
std::uint32_t cpu_limit_divisor_now();

}  // namespace js
