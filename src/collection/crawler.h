#pragma once

#include "collection/collection_context.h"
#include "collection/crawl_job.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrani {

inline constexpr int kCrawlerWorkers = 5;

// The body of one crawler thread: claims listing pages of the job until none
// is left (or the job is stopped), reads each page's offers into the item list
// and logs its progress. The worker that finishes the crawl's last page writes
// the completion line.
void crawler_worker(CrawlJob& job, int worker_number, const CollectionContext& context);

// What the running crawls have done so far, summed over them.
struct CrawlProgress {
  int crawls = 0;
  long long pages_done = 0;
  long long pages_total = 0;
  long long offers_found = 0;
};
// "正在采集：已读 3/10 页，找到 45 个宝贝", for the status bar.
std::string crawl_progress_text(const CrawlProgress& progress);
// The log line of stop_running: "  已停止采集：已读 3/10 页，找到 45 个宝贝".
std::string crawl_stopped_message(const CrawlProgress& progress);

// Owns every running crawl and its threads. Each started crawl gets its own
// job and five workers; several crawls may run at once. Destroying the owner
// stops every crawl (transfers in flight are aborted) and joins its threads,
// so no crawler thread outlives it.
class CrawlJobs {
public:
  explicit CrawlJobs(CollectionContext context);
  ~CrawlJobs();
  CrawlJobs(const CrawlJobs&) = delete;
  CrawlJobs& operator=(const CrawlJobs&) = delete;

  const CollectionContext& context() const { return context_; }

  // Starts five workers (numbers 1 to 5) on a job whose settings are filled
  // and whose counters are still 0, and returns at once.
  std::shared_ptr<CrawlJob> start(std::shared_ptr<CrawlJob> job);

  // Blocks until every crawl started so far has ended, and joins its threads.
  void wait_all();
  // Like wait_all, but gives up after timeout; true when every crawl ended.
  bool wait_all_for(std::chrono::milliseconds timeout);
  // Stops every crawl before its next page and joins all threads. It is the
  // end of collection: address intake's fetches in flight are aborted too, and
  // no crawl starts afterwards.
  void stop_all();
  // The abort hook of address intake's fetches: set by stop_all.
  const std::atomic<bool>* intake_cancel() const { return &stopping_; }

  // Number of crawls whose workers have not all ended.
  int running_crawls() const;
  // The running crawls' pages and offers so far.
  CrawlProgress progress() const;
  // The stop button during crawls: every running crawl stops before its next
  // page (transfers in flight are aborted) and one log line says what they
  // had done. Unlike stop_all it neither waits nor ends collection: the next
  // address starts a crawl as before. Returns what was stopped.
  CrawlProgress stop_running();

private:
  void worker_ended(CrawlJob& job);
  void join_threads();

  CollectionContext context_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<std::shared_ptr<CrawlJob>> jobs_; // crawls not yet ended
  std::vector<std::thread> threads_;
  std::mutex join_mutex_; // one joiner at a time
  std::atomic<bool> stopping_{false};
};

} // namespace kestrani
