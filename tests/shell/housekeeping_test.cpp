#include "shell/housekeeping.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The sanitizers bring allocators of their own, without glibc's arenas.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRANI_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRANI_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace kestrani {
namespace {

// The allocator's arenas in this process, from malloc_info's report.
int arena_count() {
  char* report = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&report, &size);
  if (!out)
    return -1;
  malloc_info(0, out);
  std::fclose(out);
  const std::string text(report, size);
  std::free(report);
  int count = 0;
  for (size_t at = text.find("<heap nr="); at != std::string::npos;
       at = text.find("<heap nr=", at + 1))
    ++count;
  return count;
}

// Six threads allocating at the same moment, in a child process of its own
// (arenas, once made, stay for the process's life): how many arenas there are
// then, as the child's exit code.
int arenas_after_six_threads(int limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (limit > 0 && !limit_allocator_arenas(limit))
      ::_exit(100);
    std::barrier together(6);
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
      threads.emplace_back([&together] {
        together.arrive_and_wait();
        std::vector<void*> blocks;
        for (int b = 0; b < 64; ++b)
          blocks.push_back(std::malloc(4096));
        together.arrive_and_wait(); // all still hold their blocks
        for (void* block : blocks)
          std::free(block);
      });
    }
    for (std::thread& thread : threads)
      thread.join();
    ::_exit(arena_count());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

TEST(Housekeeping, ThreadsShareTheLimitedArenas) {
#ifdef KESTRANI_SANITIZER_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator has no arenas to limit";
#endif
  // Without a limit the threads get arenas of their own: the check can tell.
  EXPECT_GT(arenas_after_six_threads(0), 2);
  const int limited = arenas_after_six_threads(2);
  EXPECT_GE(limited, 1);
  EXPECT_LE(limited, 2);
}

} // namespace
} // namespace kestrani
