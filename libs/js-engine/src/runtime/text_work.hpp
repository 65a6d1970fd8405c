#pragma once
// The price of making a long text, paid at the one place every engine
// string's bytes are made (runtime/js_string.cpp): each text of
// k_min_paid_bytes or more adds its steps to the run running on this
// thread, whichever native or operator built it. A builder that paid for
// its text ahead (so that a text too big for the steps left stops before
// it is built) says so with prepay(), and the text it then makes costs
// nothing more. The steps are added without a test: the run's next step,
// or a native's next charge, meets the limits.

#include <cstddef>
#include <cstdint>

namespace js::text_work {

// Texts shorter than this are paid by the step of what made them.
inline constexpr std::size_t k_min_paid_bytes = 4096;

// Adds the price of the texts made on this thread to `steps` for the
// scope's life; the previous payer (if any) comes back when it ends.
class Payer {
public:
    Payer(std::uint64_t& steps, std::uint64_t bytes_per_step) noexcept;
    Payer(const Payer&) = delete;
    Payer& operator=(const Payer&) = delete;
    ~Payer();

private:
    friend void pay_slow(std::size_t bytes) noexcept;
    friend void prepay(std::size_t bytes) noexcept;

    std::uint64_t* m_steps;
    std::uint64_t m_bytes_per_step;
    // Bytes paid ahead and not yet made.
    std::uint64_t m_prepaid = 0;
    Payer* m_previous;
};

void pay_slow(std::size_t bytes) noexcept;

// A text of `bytes` bytes is being made on this thread.
inline void pay(std::size_t bytes) noexcept {
    if (bytes >= k_min_paid_bytes) [[unlikely]]
        pay_slow(bytes);
}

// `bytes` of text about to be made were paid for by their builder.
void prepay(std::size_t bytes) noexcept;

}  // namespace js::text_work
