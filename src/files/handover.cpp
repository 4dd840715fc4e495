/*
 * Reads the processors this process and its threads may run on, to count them and to nudge a new
 * thread off one processor by briefly narrowing its own set.
 */
#include "files/handover.h"

#include <pthread.h>

#include <algorithm>
#include <thread>

namespace tessaline {

unsigned ProcessorsToRunOn() {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    // If the affinity query fails, the hardware count is used; max keeps the result at least 1, as
    // hardware_concurrency may report 0.
    return std::max(1u, std::thread::hardware_concurrency());
}

void StartAwayFrom(int cpu) {
    cpu_set_t allowed;
    // Nothing changes unless cpu is in this thread's set and another processor remains, since
    // clearing it from a one-processor set would leave none.
    if (cpu < 0 || cpu >= CPU_SETSIZE ||
        ::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed) != 0 ||
        !CPU_ISSET(cpu, &allowed) || CPU_COUNT(&allowed) < 2)
        return;
    cpu_set_t elsewhere = allowed;
    CPU_CLR(cpu, &elsewhere);
    // The full set is restored only if narrowing took effect.
    if (::pthread_setaffinity_np(::pthread_self(), sizeof elsewhere, &elsewhere) == 0)
        ::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed);
}

}  // namespace tessaline
