/*
 * Turns an address into either one new item row or a background crawl. add_to_list picks the path
 * by collection mode: a single offer is read from its own page, while shops and categories fill a
 * CrawlJob that start_crawl passes to CrawlJobs. Each path waits for at most one guarded page from
 * fetch_first_page and ends when that gives nothing; not_fetched then tells a failed fetch from an
 * ended collection. An address or page that is not recognised is logged, and the same text, tidied
 * by rejected(), becomes the result's reason.
 */
#include "collection/address_intake.h"

#include "core/text.h"

#include <algorithm>
#include <cmath>

namespace kestrani {

namespace {

// A rejection for the window's status bar: the logged line without its
// blanks and line end.
IntakeResult rejected(std::string_view logged) {
  // The log constants carry leading blanks and a line end; kNoPages, for example, becomes
  // "该分类未识别到宝贝！".
  return {IntakeOutcome::Rejected, nullptr, trim(replace_all(std::string(logged), "\r\n", ""))};
}

// The reason of an intake whose first page gave no answer (already logged by
// fetch_first_page); none when the fetch was aborted because collection ended.
IntakeResult not_fetched(const std::string& address, const CrawlJobs& crawls) {
  if (crawls.intake_cancel()->load())
    return {IntakeOutcome::Rejected, nullptr, {}};
  // Also used for a blocked page, whose log line speaks of the verification instead.
  return rejected(std::string(kPageNotFetched) + address);
}

// The first page of an intake, fetched with the collection's abort hook and
// past the verification wall. Logs a page that gave no answer; a fetch aborted
// because collection ended logs nothing.
std::optional<std::string> fetch_first_page(const std::string& address, const CrawlJobs& crawls) {
  const std::atomic<bool>* cancel = crawls.intake_cancel();
  GuardedPage page = crawls.context().fetch_guarded(address, cancel);
  // Tested before the outcome, so even a page that did arrive is dropped once collection has
  // ended, and no row or crawl comes of it.
  if (cancel->load())
    return std::nullopt;
  switch (page.outcome) {
  case GuardedPage::Outcome::Fetched:
    return std::move(page.text);
  case GuardedPage::Outcome::NotFetched:
    crawls.context().log_not_fetched(address);
    return std::nullopt;
  case GuardedPage::Outcome::Blocked: // the give-up is logged
  case GuardedPage::Outcome::Stopped:
    break;
  }
  return std::nullopt;
}

IntakeResult add_single_offer(std::string_view address, const CrawlJobs& crawls) {
  const CollectionContext& context = crawls.context();
  const std::optional<std::string> fetched = fetch_first_page(std::string(address), crawls);
  if (!fetched)
    return not_fetched(std::string(address), crawls);
  const std::string& page = *fetched;
  const std::string offer_id = find_between(page, "offer_id:\"", "\",");
  // trim serves only to refuse blank values here and for the title below.
  if (trim(offer_id).empty()) {
    context.log(kOfferNotRecognised);
    return rejected(kOfferNotRecognised);
  }
  std::string title = find_between(page, "<title>", "</title>");
  if (title.empty())
    title = find_between(page, "<title >", "</title>");
  if (trim(title).empty()) {
    context.log(kOfferNotRecognised);
    return rejected(kOfferNotRecognised);
  }
  // Title and id are kept as found, surrounding blanks included.
  if (context.state.append_new_rows(
          {ItemRow{std::move(title), "", std::string(address), offer_id}}))
    context.log(duplicates_skipped_text(1));
  return {IntakeOutcome::RowAdded, nullptr};
}

// The page count of a listing page, as found ("" when it shows none).
std::string page_count_text(std::string_view page) {
  // Two page layouts are known; the second is tried only when the first marker gives nothing.
  std::string pages = find_between(page, "<em class=\"page-count\">", "</em>页");
  if (pages.empty())
    pages = find_between(page, "<b class=\"ui-page-s-len\">", "</b>");
  return pages;
}

bool is_zero(std::string_view number) {
  return std::fabs(decimal_value(number)) <= 1e-7;
}

std::string search_count_text(std::string_view page) {
  return trim(find_between(page, "共搜索到<em>", "</span></em>个符合条件的产品"));
}

IntakeResult start_crawl(std::shared_ptr<CrawlJob> job, std::string_view mode,
                         const std::string& pages, std::string_view item_count, CrawlJobs& crawls) {
  const CollectionContext& context = crawls.context();
  // Logs the count as the page shows it. If it is cut down, a second line gives the lower limit.
  context.log("  宝贝页码从第 1 页到第  " + pages + "  页下载，总页码数是 " + pages + " 页！\r\n");
  job->mode = std::string(mode);
  job->page_total = integer_value(pages);
  // A page claiming 50 pages for 12 offers is cut to 12, which keeps a wrong page count from
  // driving the crawl.
  const long long limit = crawl_page_limit(item_count);
  if (job->page_total > limit) {
    context.log(crawl_pages_capped_message(job->page_total, limit));
    job->page_total = limit;
  }
  // The job is handed over here, so its host, list fields, mode and page total must be set by now.
  return {IntakeOutcome::CrawlStarted, crawls.start(std::move(job))};
}

IntakeResult add_shop(std::string_view box_text, std::shared_ptr<CrawlJob> job, CrawlJobs& crawls) {
  const CollectionContext& context = crawls.context();
  // The host keeps its port, as the configured hosts do. An offer's detail page belongs to a
  // shared host that names no shop, so it is refused.
  const std::string host = trim(find_between(box_text, "http://", "/"));
  if (host.empty() || host == context.hosts.offer_detail_host ||
      host == context.hosts.tmall_detail_host) {
    context.log(kShopNotRecognised);
    return rejected(kShopNotRecognised);
  }
  job->host = host;
  // The listing address is built from the host alone, so the box may hold the address of another
  // page of the shop.
  const std::string first_page = "http://" + host + "/page/offerlist.htm";
  const std::optional<std::string> fetched = fetch_first_page(first_page, crawls);
  if (!fetched)
    return not_fetched(first_page, crawls);
  const std::string& page = *fetched;
  // An empty page only adds a log line; the page count check below decides whether the intake goes
  // on.
  if (page.empty())
    context.log(kShopNotRecognised);
  const std::string count = trim(find_between(page, "offer-count\">", "</em>条"));
  context.log("  共搜索到：" + count + " 个商品\r\n");
  const std::string pages = page_count_text(page);
  // Unlike a category, a shop whose page count is zero is refused outright, without assuming one
  // page.
  if (is_zero(pages)) {
    context.log(kNoPages);
    return rejected(kNoPages);
  }
  return start_crawl(std::move(job), collection_mode::kShop, pages, count, crawls);
}

IntakeResult add_category(std::string_view box_text, std::shared_ptr<CrawlJob> job,
                          CrawlJobs& crawls) {
  const CollectionContext& context = crawls.context();
  // Classified before fetching, so an address that names no listing costs no request.
  ListClassification listing = classify_list_address(box_text);
  if (listing.key.empty()) {
    context.log(kCategoryNotRecognised);
    return rejected(kCategoryNotRecognised);
  }
  job->list_kind = listing.kind;
  job->list_key = std::move(listing.key);

  const std::optional<std::string> fetched = fetch_first_page(std::string(box_text), crawls);
  if (!fetched)
    return not_fetched(std::string(box_text), crawls);
  const std::string& page = *fetched;
  if (page.empty())
    context.log(kCategoryPageEmpty);
  job->host = trim(find_between(box_text, "http://", "/"));
  std::string count = trim(find_between(page, "offer-count\">", "</em>条"));
  // Search results show their total in other markup. The count matters beyond the log, since
  // start_crawl derives the page limit from it.
  if (count.empty())
    count = search_count_text(page);
  context.log("  共搜索到：" + count + " 个商品\r\n");

  const std::string found_pages = page_count_text(page);
  const bool no_page_count = is_zero(found_pages);
  // A listing that shows no page count still has one page, unless its search
  // count says there is nothing at all.
  if (no_page_count && search_count_text(page) == "0") {
    context.log(kNoPages);
    return rejected(kNoPages);
  }
  // With no page count, a search count of "3" or none at all gives the text "1" here; only "0" was
  // refused above.
  const std::string pages = no_page_count ? std::string(1, '1') : found_pages;
  return start_crawl(std::move(job), collection_mode::kList, pages, count, crawls);
}

} // namespace

long long crawl_page_limit(std::string_view item_count) {
  // Every listing page shows at least one offer.
  const long long items = integer_value(item_count);
  // 12 offers allow 12 pages, 5000 allow 1000, and a count of zero or less also allows 1000.
  return items > 0 ? std::min(items, kMaxCrawlPages) : kMaxCrawlPages;
}

std::string crawl_pages_capped_message(long long pages, long long limit) {
  return "  页码数 " + std::to_string(pages) + " 超出宝贝数量所允许的页数，只读取前 " +
         std::to_string(limit) + " 页！\r\n";
}

ListClassification classify_list_address(std::string_view address) {
  // The tests run from weakest to strongest, and a later match replaces both kind and key. An
  // address with "&catId=7" and "category-50.htm" gets the key 50; if it also has "keywords=", the
  // whole trimmed address becomes the key.
  ListClassification result;
  if (contains(address, "scid=")) {
    result.kind = ListKind::ShopCategory;
    result.key = trim(find_between(address, "&scid=", "&"));
  }
  if (contains(address, "catId=")) {
    result.kind = ListKind::Category;
    result.key = trim(find_between(address, "&catId=", "&"));
  }
  if (contains(address, "category-")) {
    result.kind = ListKind::Category;
    result.key = trim(find_between(address, "category-", "."));
  }
  if (contains(address, "offerlist_") || contains(address, "keywords=")) {
    result.kind = ListKind::WholeAddress;
    result.key = trim(address);
  }
  return result;
}

IntakeResult add_to_list(std::string_view box_text, std::string_view mode, CrawlJobs& crawls) {
  // A default result has the outcome Ignored, which also answers an unknown mode at the end.
  if (trim(box_text).empty())
    return {};
  // Every intake begins a fresh job; only a started crawl keeps it.
  auto job = std::make_shared<CrawlJob>();
  if (mode == collection_mode::kSingle)
    return add_single_offer(box_text, crawls);
  if (mode == collection_mode::kShop)
    return add_shop(box_text, std::move(job), crawls);
  if (mode == collection_mode::kList)
    return add_category(box_text, std::move(job), crawls);
  return {};
}

IntakeResult add_to_list(const AddressBox& box, CrawlJobs& crawls) {
  return add_to_list(box.text(), box.collection_mode(), crawls);
}

} // namespace kestrani
