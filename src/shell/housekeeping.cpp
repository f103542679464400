/*
 * Adjusts the glibc allocator and the processor affinity; the functions are independent of each
 * other.
 */
#include "shell/housekeeping.h"

#include <malloc.h>
#include <sched.h>

namespace kestrani {

void trim_memory() {
  malloc_trim(0);
}

bool limit_allocator_arenas(int most) {
  return mallopt(M_ARENA_MAX, most) == 1;
}

bool restrict_to_first_processor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
    return false;
  // Searches the current mask, as processor 0 may be outside it.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed))
      continue;
    cpu_set_t first;
    CPU_ZERO(&first);
    CPU_SET(cpu, &first);
    return sched_setaffinity(0, sizeof first, &first) == 0;
  }
  return false;
}

} // namespace kestrani
