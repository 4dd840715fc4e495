#pragma once

#include <sched.h>

#include <atomic>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tessaline {

// Tells the processor that this thread is waiting in a loop for another.
inline void PauseInSpin() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// A lock for sections that threads share for a moment (a look-up in a table). A thread that
// finds it taken spins, giving its processor away every so often, instead of going to sleep:
// sleeping and being woken costs far more than such a section lasts, most of all on a virtual
// machine.
class BriefLock {
public:
    void lock() {
        for (;;) {
            for (int k = 0; k < 256; ++k) {
                if (!held_.load(std::memory_order_relaxed) &&
                    !held_.exchange(true, std::memory_order_acquire))
                    return;
                PauseInSpin();
            }
            ::sched_yield();  // in case the holder waits for this processor
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

}  // namespace tessaline
