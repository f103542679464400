/*
 * Shares a crawl's page numbers out among competing workers, counts the finished pages and builds
 * each page's address; the counters are atomics, so callers need no lock.
 */
#include "collection/crawl_job.h"

#include "core/app_state.h"

namespace kestrani {

long long CrawlJob::claim_page() {
  long long claimed = pages_claimed.load();
  while (claimed < page_total) {
    // A failed exchange, even a spurious one, reloads claimed with the current counter, so the
    // loop tests the bound again. With page_total 3 the counter stops at 3 and later calls return
    // 0.
    if (pages_claimed.compare_exchange_weak(claimed, claimed + 1))
      return claimed + 1;
  }
  return 0;
}

bool CrawlJob::finish_page() {
  return pages_finished.fetch_add(1) + 1 == page_total;
}

std::string crawl_page_address(const CrawlJob& job, long long page) {
  const std::string number = std::to_string(page);
  if (job.mode == collection_mode::kShop)
    return "http://" + job.host + "/page/offerlist.htm?&pageNum=" + number;
  switch (job.list_kind) {
  case ListKind::ShopCategory:
    return "http://" + job.host + "/search.htm?&search=y&scid=" + job.list_key +
           "&viewType=grid&orderType=_hotsell&pageNum=" + number;
  case ListKind::Category:
    return "http://" + job.host + "/search.htm?&search=y&catId=" + job.list_key +
           "&viewType=grid&orderType=_hotsell&pageNum=" + number;
  case ListKind::WholeAddress:
    return job.list_key + "&pageNum=" + number;
  case ListKind::None:
    break;
  }
  return {};
}

} // namespace kestrani
