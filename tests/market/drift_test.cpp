// The catalogue as days go by: day 0 is the catalogue as built, every change
// follows from the seed alone, and the changes the simulator names are what a
// watch comparing the answers of two days finds.
#include "generation/offer_snapshot.h"
#include "generation/watch_report.h"
#include "market/drift.h"
#include "market/offer_answer.h"
#include "market/open_api.h"
#include "market/pages.h"
#include "support/market_process.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrani::market {
namespace {

// The process test passes the running simulator's port, so that its local catalogue is built with
// the port the process serves on.
CatalogueSettings settings_with(int offers_per_shop, int port = 18688) {
  CatalogueSettings settings;
  settings.offers_per_shop = offers_per_shop;
  settings.port = port;
  return settings;
}

// Takes the snapshot from the answer body and not from the Offer itself, so a field lost in
// writing or reading the answer shows up as a difference.
std::optional<OfferSnapshot> snapshot_of(const Catalogue& catalogue, const Offer& offer) {
  XmlTree tree;
  EXPECT_TRUE(tree.load(offer_answer(catalogue, offer, offer_fields()).body, true, true));
  return read_offer_snapshot(tree);
}

// Puts one change into a single string, so that changes held in two different types can be
// compared.
std::string key(const std::string& id, std::string_view kind, const std::string& old_value,
                const std::string& new_value) {
  return id + "|" + std::string(kind) + "|" + old_value + "|" + new_value;
}

TEST(DriftTest, DayZeroIsTheCatalogueAsBuilt) {
  const Catalogue catalogue(settings_with(60));
  const Drift drift(catalogue, 0);
  const auto today = drift.today();
  EXPECT_EQ(today->day, 0);
  EXPECT_TRUE(today->changed.empty());
  EXPECT_TRUE(today->gone.empty());
  // find returns a pointer to the catalogue's own offer when nothing has changed, hence the
  // comparison of addresses and not of values.
  for (const Offer& offer : catalogue.offers())
    EXPECT_EQ(Drift::find(catalogue, *today, offer.id), &offer) << offer.id;
  EXPECT_TRUE(drift.changes(0, 0).empty());
}

TEST(DriftTest, ChangesFollowTheSeedAloneAndDaysAddUp) {
  const Catalogue catalogue(settings_with(60));
  // Day 7 is reached as 0 + 7 and as 2 + 4 + 1; advance returns the day arrived at. The second
  // drift starts at day 2 and can still name the changes since day 0.
  Drift at_once(catalogue, 0);
  Drift day_by_day(catalogue, 2);
  EXPECT_EQ(at_once.advance(7), 7);
  EXPECT_EQ(day_by_day.advance(4), 6);
  EXPECT_EQ(day_by_day.advance(1), 7);
  EXPECT_EQ(changes_json(at_once.changes(0, 7)), changes_json(day_by_day.changes(0, 7)));
  EXPECT_EQ(at_once.today()->gone, day_by_day.today()->gone);

  const Catalogue other_seed([] {
    CatalogueSettings s = settings_with(60);
    s.seed = 7;
    return s;
  }());
  // The other drift stays at day 0 and is asked about days up to 7: changes works from the days
  // passed in, not from how far advance has gone.
  EXPECT_NE(changes_json(Drift(other_seed, 0).changes(0, 7)), changes_json(at_once.changes(0, 7)));
}

TEST(DriftTest, EachKindOccursAndPricesMoveOneToThirtyPercentADay) {
  const Catalogue catalogue(settings_with(100));
  const Drift drift(catalogue, 0);
  std::map<std::string, int> kinds;
  bool up = false;
  bool down = false;
  for (int day = 0; day < 7; ++day) {
    // Asked one day at a time, because over several days moves of the same price could add up and
    // leave the range tested below.
    for (const OfferChange& change : drift.changes(day, day + 1)) {
      ++kinds[change.kind];
      if (change.kind != "price")
        continue;
      const double before = std::stod(change.old_value);
      const double after = std::stod(change.new_value);
      const double percent = (after - before) * 100.0 / before;
      up = up || percent > 0;
      down = down || percent < 0;
      // One day moves a price once, by 1 % to 30 % (rounded to the cent).
      EXPECT_GE(std::abs(percent), 0.85) << change.offer_id;
      EXPECT_LE(std::abs(percent), 30.15) << change.offer_id;
    }
  }
  // A kind that did not occur reads as 0 here, because operator[] adds the missing entry.
  for (const char* kind : {"price", "sku", "stock", "title", "pictures", "gone"})
    EXPECT_GT(kinds[kind], 0) << kind;
  EXPECT_TRUE(up);
  EXPECT_TRUE(down);
  // Most offers stay as they were over a week.
  std::set<std::string> changed;
  // The ids go into a set, so an offer with several changes counts once.
  for (const OfferChange& change : drift.changes(0, 7))
    changed.insert(change.offer_id);
  EXPECT_LT(changed.size(), catalogue.offers().size() * 2 / 3);
  EXPECT_GT(changed.size(), catalogue.offers().size() / 10);
}

// What the watch finds comparing two days' answers is exactly what the
// simulator says changed; a withdrawn offer is "gone" and nothing else.
TEST(DriftTest, TheWatchComparingAnswersFindsExactlyTheNamedChanges) {
  const Catalogue catalogue(settings_with(100));
  Drift drift(catalogue, 0);
  std::map<std::string, OfferSnapshot> before;
  for (const Offer& offer : catalogue.offers()) {
    auto snapshot = snapshot_of(catalogue, offer);
    ASSERT_TRUE(snapshot) << offer.id;
    before[offer.id] = *snapshot;
  }
  drift.advance(7);
  const auto today = drift.today();
  // Multisets ignore the order in which the two sides list their changes but still notice one
  // reported twice.
  std::multiset<std::string> found;
  for (const Offer& base : catalogue.offers()) {
    // A null pointer means withdrawn. It leads to no snapshot and true as the last argument, which
    // judge_offer turns into gone and not into not_answered.
    const Offer* now = Drift::find(catalogue, *today, base.id);
    WatchTarget target{base.id, base.title, "p.csv", "", "", before[base.id]};
    const WatchOutcome outcome =
        judge_offer(target, now ? snapshot_of(catalogue, *now) : std::nullopt, now == nullptr);
    for (const WatchChange& change : outcome.changes)
      found.insert(key(base.id, watch_kind_name(change.kind), change.old_value, change.new_value));
  }
  std::multiset<std::string> named;
  for (const OfferChange& change : drift.changes(0, 7))
    named.insert(key(change.offer_id, change.kind, change.old_value, change.new_value));
  // Two empty sets would also be equal, so there must be changes to compare.
  EXPECT_FALSE(named.empty());
  EXPECT_EQ(found, named);
}

TEST(DriftTest, AWithdrawnOfferIsNotFoundByTheGatewayAndItsPage) {
  const Catalogue catalogue(settings_with(60));
  Drift drift(catalogue, 0);
  drift.advance(10);
  const auto today = drift.today();
  // Stops here when nothing is withdrawn, since the next line dereferences begin().
  ASSERT_FALSE(today->gone.empty());
  const std::string id = *today->gone.begin();
  EXPECT_EQ(Drift::find(catalogue, *today, id), nullptr);
  // The same page is asked for with and without the drift: the catalogue still holds the offer,
  // and it is the drift that makes it 404.
  EXPECT_EQ(offer_page(catalogue, kDetailHost, "/offer/" + id + ".html", {}, &drift).status, 404);
  EXPECT_EQ(offer_page(catalogue, kDetailHost, "/offer/" + id + ".html", {}).status, 200);
  // Withdrawn before the first day asked: nothing changed between later days.
  for (const OfferChange& change : drift.changes(10, 12))
    EXPECT_NE(change.offer_id, id);
}

TEST(DriftTest, TheSimulatorMovesOnByRequestAndNamesTheChanges) {
  test::MarketProcess market({"--offers-per-shop", "40", "--day", "2"});
  ASSERT_TRUE(market.running());
  const Catalogue catalogue(settings_with(40, market.port()));
  // Changes follow from the catalogue's settings, so this local drift, left at day 0, predicts
  // what the process started at day 2 must answer.
  const Drift drift(catalogue, 0);
  int status = 0;
  EXPECT_EQ(
      test::loopback_request(market.port(), "GET", "market.localhost", "/_admin/day", &status),
      "{\"day\":2}\n");
  EXPECT_EQ(test::loopback_request(market.port(), "POST", "market.localhost",
                                   "/_admin/advance?days=5", &status),
            "{\"day\":7}\n");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(test::loopback_request(market.port(), "GET", "market.localhost",
                                   "/_admin/changes?from=0&to=7", &status),
            changes_json(drift.changes(0, 7)));
  EXPECT_EQ(status, 200);
  // to defaults to today.
  EXPECT_EQ(test::loopback_request(market.port(), "GET", "market.localhost",
                                   "/_admin/changes?from=2", &status),
            changes_json(drift.changes(2, 7)));
  // A negative count, a non-number and a number too large for 32 bits are each refused.
  for (const char* bad :
       {"/_admin/advance?days=-1", "/_admin/advance?days=x", "/_admin/advance?days=99999999999"}) {
    test::loopback_request(market.port(), "POST", "market.localhost", bad, &status);
    EXPECT_EQ(status, 400) << bad;
  }
  test::loopback_request(market.port(), "GET", "market.localhost", "/_admin/changes?from=a",
                         &status);
  EXPECT_EQ(status, 400);
  // A withdrawn offer's page is gone from the detail host.
  const auto gone = drift.changes(0, 7);
  for (const OfferChange& change : gone) {
    if (change.kind != "gone")
      continue;
    // One port serves both hosts; the host name in the request selects the detail pages.
    test::loopback_request(market.port(), "GET", "detail.localhost",
                           "/offer/" + change.offer_id + ".html", &status);
    EXPECT_EQ(status, 404) << change.offer_id;
    break;
  }
}

} // namespace
} // namespace kestrani::market
