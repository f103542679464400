#pragma once

namespace kestrani {

// Gives memory the allocator holds but no longer uses back to the system; the
// window's memory housekeeping calls it every 3000 ms while nothing works.
void trim_memory();

// Restricts the process, and every thread it starts afterwards, to the first
// processor it may run on. False when the system refuses (nothing changes).
bool restrict_to_first_processor();

} // namespace kestrani
