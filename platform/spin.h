// A short spin for an answer from another thread that is running: cheaper
// than a sleep and a wake-up while the other side answers within microseconds.
#pragma once

#include <chrono>
#include <thread>

namespace platformspin {

// How long a spin only pauses between its looks before it yields.
constexpr auto kPauseOnly = std::chrono::microseconds(5);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Whether a spin can pay off at all: with one processor the thread waited
// for cannot run while this one spins.
inline bool CanSpin() {
    static const bool many = std::thread::hardware_concurrency() > 1;
    return many;
}

// Spins until ready() or limit has passed; true when ready. Past its first
// microseconds the spin gives its processor away at each look: on a busy
// machine the thread it waits for may be waiting for that processor.
template <class Ready> bool SpinUntil(Ready ready, std::chrono::steady_clock::duration limit) {
    const auto start = std::chrono::steady_clock::now();
    bool yielding = false;
    for (int i = 0;; ++i) {
        if (ready()) return true;
        if (yielding || (i & 15) == 15) {
            const auto spent = std::chrono::steady_clock::now() - start;
            if (spent > limit) return ready();
            yielding = spent > kPauseOnly;
        }
        if (yielding)
            std::this_thread::yield();
        else
            CpuRelax();
    }
}

} // namespace platformspin
