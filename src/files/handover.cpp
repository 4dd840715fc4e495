#include "files/handover.h"

#include <pthread.h>

namespace tessaline {

void StartAwayFrom(int cpu) {
    cpu_set_t allowed;
    if (cpu < 0 || cpu >= CPU_SETSIZE ||
        ::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed) != 0 ||
        !CPU_ISSET(cpu, &allowed) || CPU_COUNT(&allowed) < 2)
        return;
    cpu_set_t elsewhere = allowed;
    CPU_CLR(cpu, &elsewhere);
    if (::pthread_setaffinity_np(::pthread_self(), sizeof elsewhere, &elsewhere) == 0)
        ::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed);
}

}  // namespace tessaline
