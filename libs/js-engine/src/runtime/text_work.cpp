#include "runtime/text_work.hpp"

#include <algorithm>

namespace js::text_work {

namespace {

// The payer of the run on this thread, or none.
thread_local constinit Payer* t_payer = nullptr;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > ~std::uint64_t{0} - a ? ~std::uint64_t{0} : a + b; }

}  // namespace

Payer::Payer(std::uint64_t& steps, std::uint64_t bytes_per_step) noexcept
    : m_steps(&steps), m_bytes_per_step(bytes_per_step == 0 ? 1 : bytes_per_step), m_previous(t_payer) {
    t_payer = this;
}

Payer::~Payer() {
    if (t_payer == this) {
        t_payer = m_previous;
        return;
    }
    // Ended before a payer made after it: that one falls back past it.
    for (Payer* later = t_payer; later; later = later->m_previous) {
        if (later->m_previous == this) {
            later->m_previous = m_previous;
            return;
        }
    }
}

void pay_slow(std::size_t bytes) noexcept {
    Payer* payer = t_payer;
    if (!payer) return;
    if (payer->m_prepaid >= bytes) {
        payer->m_prepaid -= bytes;
        return;
    }
    const std::uint64_t owed = bytes - payer->m_prepaid;
    payer->m_prepaid = 0;
    // Saturating below the largest count: the step past any limit is still one more.
    *payer->m_steps = std::min(saturating_add(*payer->m_steps, owed / payer->m_bytes_per_step), ~std::uint64_t{0} - 1);
}

void prepay(std::size_t bytes) noexcept {
    if (Payer* payer = t_payer) payer->m_prepaid = saturating_add(payer->m_prepaid, bytes);
}

}  // namespace js::text_work
