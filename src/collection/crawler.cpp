/*
 * Runs listing crawls on threads: start registers a job and launches its workers, and each worker
 * claims, fetches, parses, appends and counts pages until none is left or cancel is set. mutex_
 * guards jobs_ and threads_. A worker needs mutex_ once more when it ends, so joins happen with it
 * released. Where both locks are held, join_mutex_ is taken first. A job leaves jobs_ when its
 * workers_left reaches 0, which also wakes the timed wait.
 */
#include "collection/crawler.h"
#include "core/worker_priority.h"

#include "collection/listing_page.h"

#include <algorithm>
#include <system_error>

namespace kestrani {

void crawler_worker(CrawlJob& job, int worker_number, const CollectionContext& context) {
  const std::string worker = std::to_string(worker_number);
  const std::string total = std::to_string(job.page_total);
  while (!job.cancel.load()) {
    const long long page = job.claim_page();
    if (page == 0)
      return;
    const std::string address = crawl_page_address(job, page);
    const GuardedPage fetched = context.fetch_guarded(address, &job.cancel);
    // A crawl stopped at exit leaves no half-page behind in the log.
    if (job.cancel.load() || fetched.outcome == GuardedPage::Outcome::Stopped)
      return;
    const std::string page_text = "第：  " + std::to_string(page) + " /" + total + " 页";
    if (fetched.outcome == GuardedPage::Outcome::Blocked) {
      // Given up and logged; the other pages are still read.
    } else if (fetched.outcome == GuardedPage::Outcome::Fetched) {
      context.log("  线程：" + worker + "  正在读取宝贝列表 " + page_text + "\r\n");
      ListingPage listing = read_listing_page(fetched.text, context.hosts.taobao_item_host);
      std::vector<ItemRow> rows;
      rows.reserve(listing.offers.size());
      // Counted before duplicates are dropped: a page with 40 offers, 10 of them already listed,
      // adds 40 here although 10 rows are skipped below.
      job.offers_found += static_cast<long long>(listing.offers.size());
      for (ListedOffer& offer : listing.offers)
        rows.push_back(ItemRow{std::move(offer.title), std::move(offer.price),
                               std::move(offer.address), std::move(offer.offer_id)});
      // An offer already listed (an earlier page, or another crawl) is not listed twice.
      if (const size_t skipped = context.state.append_new_rows(std::move(rows)))
        context.log(duplicates_skipped_text(skipped));
      // The number logged is the length of the whole list, including rows from other pages, crawls
      // and imports, not what this page gave.
      context.log("  线程：" + worker + "  读取成功，成功提取了：  " +
                  std::to_string(context.state.row_count()) + "  个宝贝\r\n");
    } else {
      // The other pages are still read; the completion line counts what they gave.
      context.log("  线程：" + worker + "  " + page_text + std::string(kPageNotFetched) + address +
                  "\r\n");
    }

    // Blocked and unfetched pages are counted too; otherwise pages_finished could not reach
    // page_total and the completion line would be missing. A worker leaving on cancel skips this,
    // so a crawl with such a page writes no completion line.
    if (job.finish_page())
      context.log("  宝贝下载完成 【共提取了：  " + std::to_string(context.state.row_count()) +
                  "  个宝贝】\r\n");
  }
}

std::string crawl_progress_text(const CrawlProgress& progress) {
  return "正在采集：已读 " + std::to_string(progress.pages_done) + "/" +
         std::to_string(progress.pages_total) + " 页，找到 " +
         std::to_string(progress.offers_found) + " 个宝贝";
}

std::string crawl_stopped_message(const CrawlProgress& progress) {
  return "  已停止采集：已读 " + std::to_string(progress.pages_done) + "/" +
         std::to_string(progress.pages_total) + " 页，找到 " +
         std::to_string(progress.offers_found) + " 个宝贝\r\n";
}

CrawlJobs::CrawlJobs(CollectionContext context) : context_(std::move(context)) {}

// The threads use context_ and mutex_ through this, so they must be joined before the members are
// destroyed.
CrawlJobs::~CrawlJobs() {
  stop_all();
}

std::shared_ptr<CrawlJob> CrawlJobs::start(std::shared_ptr<CrawlJob> job) {
  if (!job)
    return job;
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mutex_);
    // With no crawl running, every earlier thread has done its work: join them
    // now so that they do not pile up over a long session.
    if (jobs_.empty())
      finished.swap(threads_);
  }
  {
    // Taken only after mutex_ has been released. join_threads locks join_mutex_ and then mutex_,
    // so nesting them the other way round here could deadlock.
    std::lock_guard join_lock(join_mutex_);
    for (std::thread& thread : finished)
      thread.join();
  }

  std::lock_guard lock(mutex_);
  // Tested under the mutex_ that stop_all holds while it sets the flag: a job is either already in
  // jobs_ and cancelled there, or it is turned away here. workers_left stays 0 on this path, so
  // ended() is true at once.
  if (stopping_.load()) {
    // Collection has ended: the job is stopped before any page.
    job->cancel.store(true);
    return job;
  }
  // Set to the full number before the first thread exists, so that a worker with nothing to do
  // cannot bring it to 0 while others are still being started.
  job->workers_left.store(kCrawlerWorkers);
  jobs_.push_back(job);
  for (int n = 1; n <= kCrawlerWorkers; ++n) {
    try {
      threads_.emplace_back([this, job, n] {
        lower_worker_priority();
        crawler_worker(*job, n, context_);
        worker_ended(*job);
      });
    } catch (const std::system_error&) {
      // The workers that did start share the pages out among themselves.
      const int not_started = kCrawlerWorkers - n + 1;
      // If starting worker 4 fails, 5 - 4 + 1 = 2 are taken off and the 3 running ones count down
      // the rest. If worker 1 fails, all 5 go and nobody will call worker_ended, so the job is
      // removed here. mutex_ is held, so no worker can count down in between.
      if (job->workers_left.fetch_sub(not_started) == not_started) {
        std::erase(jobs_, job);
        ended_.notify_all();
      }
      break;
    }
  }
  return job;
}

void CrawlJobs::worker_ended(CrawlJob& job) {
  std::lock_guard lock(mutex_);
  if (job.workers_left.fetch_sub(1) == 1) {
    // This drops only the list's reference; the thread's lambda holds its own shared_ptr, so job
    // stays valid until the worker is done.
    std::erase_if(jobs_, [&job](const std::shared_ptr<CrawlJob>& j) { return j.get() == &job; });
    ended_.notify_all();
  }
}

void CrawlJobs::join_threads() {
  std::lock_guard join_lock(join_mutex_);
  // Repeats because start may add threads while a batch is being joined. Each batch is swapped out
  // so that mutex_ is free during the joins, as the ending workers need it.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    if (threads.empty())
      return;
    for (std::thread& thread : threads)
      thread.join();
  }
}

void CrawlJobs::wait_all() {
  join_threads();
}

bool CrawlJobs::wait_all_for(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    // A thread join has no timeout, so the wait is for jobs_ to become empty and the joins follow.
    // On a timeout nothing is cancelled or joined.
    if (!ended_.wait_for(lock, timeout, [this] { return jobs_.empty(); }))
      return false;
  }
  join_threads();
  return true;
}

void CrawlJobs::stop_all() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
    for (const std::shared_ptr<CrawlJob>& job : jobs_)
      job->cancel.store(true);
  }
  join_threads();
}

CrawlProgress CrawlJobs::progress() const {
  // An ended crawl has left jobs_, so its pages and offers drop out of the sums.
  std::lock_guard lock(mutex_);
  CrawlProgress progress;
  for (const std::shared_ptr<CrawlJob>& job : jobs_) {
    ++progress.crawls;
    progress.pages_total += job->page_total;
    progress.pages_done += job->pages_finished.load();
    progress.offers_found += job->offers_found.load();
  }
  return progress;
}

CrawlProgress CrawlJobs::stop_running() {
  CrawlProgress stopped;
  {
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<CrawlJob>& job : jobs_) {
      // exchange returns the earlier flag, so a job that was stopped before but whose workers are
      // still ending is not counted or logged a second time.
      if (job->cancel.exchange(true))
        continue; // stopped before
      ++stopped.crawls;
      stopped.pages_total += job->page_total;
      stopped.pages_done += job->pages_finished.load();
      stopped.offers_found += job->offers_found.load();
    }
  }
  if (stopped.crawls > 0)
    context_.log(crawl_stopped_message(stopped));
  return stopped;
}

int CrawlJobs::running_crawls() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(jobs_.size());
}

} // namespace kestrani
