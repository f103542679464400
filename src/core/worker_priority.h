#pragma once

namespace kestrani {

// How far the program's workers step back for its UI thread. The window runs
// on one processor, shared by its UI thread and every worker it starts (the
// generation run's five, the crawlers, the supplier watch, the package
// check): at the same priority a worker busy with pictures takes the
// processor for as long as the UI thread, and the window misses frames.
// The window sets a niceness once at start; the command line leaves it at 0.
void set_worker_niceness(int niceness);

// Called by each worker thread as it starts: lowers the calling thread's
// priority by the niceness set (Linux keeps a priority per thread; the most
// is 19). Nothing happens at 0 or where the system refuses.
void lower_worker_priority();

} // namespace kestrani
