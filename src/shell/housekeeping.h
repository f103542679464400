#pragma once

namespace kestrani {

// Gives memory the allocator holds but no longer uses back to the system; the
// window's memory housekeeping calls it every 3000 ms while nothing works.
void trim_memory();

// Lets the threads started afterwards share at most `most` of the allocator's
// arenas (glibc gives each thread one of up to eight per processor, every one
// keeping its own freed pages). False when the allocator refuses.
bool limit_allocator_arenas(int most);

// Restricts the process, and every thread it starts afterwards, to the first
// processor it may run on. False when the system refuses (nothing changes).
bool restrict_to_first_processor();

} // namespace kestrani
