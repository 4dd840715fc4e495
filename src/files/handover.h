#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstddef>

#include "shell/brief_lock.h"

namespace tessaline {

// Handing work between a thread that fills buffers and one that writes them.

// A handover is usually a fraction of a millisecond away (a buffer takes about that long to
// fill or to write). Sleeping and being woken costs more than that on a virtual machine, so a
// waiting thread first spins for up to this long, giving its processor away at every turn in
// case the thread it waits for is queued behind it.
inline constexpr auto kHandoverSpin = std::chrono::milliseconds(1);

// Returns once ready() holds. The other thread changes counter whenever ready() may have
// turned true: a thread asleep on the counter wakes only when its value changes.
template <typename Ready>
void AwaitChange(const std::atomic<std::size_t>& counter, Ready ready) {
    const auto giveUpSpinning = std::chrono::steady_clock::now() + kHandoverSpin;
    do {
        for (int k = 0; k < 64; ++k) {
            if (ready()) return;
            PauseInSpin();
        }
        ::sched_yield();
    } while (std::chrono::steady_clock::now() < giveUpSpinning);
    for (;;) {
        const std::size_t seen = counter.load(std::memory_order_acquire);
        if (ready()) return;
        counter.wait(seen, std::memory_order_acquire);
    }
}

// The processors this process may run on (as nproc counts them: a process held to some of the
// machine's processors has only those), at least 1.
unsigned ProcessorsToRunOn();

// Moves the calling thread off processor cpu and then lets it run anywhere again. A new thread
// tends to start beside its creator, and the scheduler can take tens of milliseconds to notice
// two busy threads sharing one processor while another idles. After this one nudge the
// scheduler alone decides where each runs.
void StartAwayFrom(int cpu);

}  // namespace tessaline
