// Pages, list files and addresses from outside can hold anything: every
// reader gives a plain result on them and never crashes.
#include "collection/address_intake.h"
#include "collection/list_file.h"
#include "collection/listing_page.h"
#include "collection/page_text.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrani {
namespace {

// Bytes drawn mostly from the markers the readers look for, so that the
// random texts reach deep into them.
std::string random_text(std::mt19937& random, size_t length) {
  // Line ends and "||" drive the list file reader, the tags drive the page readers, and "\xff" and
  // "\x80" are bytes that cannot stand alone in UTF-8.
  static const char* const kPieces[] = {"<a class=\"item-name\" ",
                                        "href=\"",
                                        "id=",
                                        "\" target=\"_blank\">",
                                        "</a>",
                                        "||",
                                        "\r\n",
                                        "\n",
                                        "<div class=\"image\">\n\t<a href=\"",
                                        "offer/",
                                        ".html",
                                        "\" title=\"",
                                        "<span class=\"c-price\">",
                                        "</span>",
                                        "<strong>",
                                        " 元</strong>",
                                        "&",
                                        "\xff",
                                        "\x80",
                                        "中",
                                        "charset=utf-8",
                                        "</head>",
                                        "scid=",
                                        "catId=",
                                        "category-",
                                        "offerlist_",
                                        "&scid=",
                                        "http://",
                                        "/"};
  std::string text;
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  // The size is tested before each append, so the text has at least `length` bytes and can run
  // over by part of the last piece.
  while (text.size() < length) {
    // With 29 pieces, 8 of the indexes 0 to 28 divide by 4, so a bit over a quarter of the steps
    // add one raw byte. The piece itself comes from a second draw.
    if (pick(random) % 4 == 0)
      text.push_back(static_cast<char>(byte(random))); // zero bytes included
    else
      text += kPieces[pick(random)];
  }
  return text;
}

TEST(HostileInputTest, RandomPagesListFilesAndAddressesGivePlainResults) {
  // A fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 random(20240501);
  for (int round = 0; round < 300; ++round) {
    // Lengths grow from 50 bytes to 6030 in the last round.
    const std::string bytes = random_text(random, 50 + static_cast<size_t>(round) * 20);
    const std::string text = decode_page_bytes(bytes);
    // The raw bytes can hold zeros; decoding has to turn them into something else before the
    // readers see the text.
    EXPECT_EQ(text.find('\0'), std::string::npos);

    const ListingPage page = read_listing_page(text, "item.taobao.localhost");
    for (const ListedOffer& offer : page.offers)
      EXPECT_FALSE(offer.offer_id.empty());

    // The address is the last part of a line, so a line end cut in the wrong place would show up
    // there.
    for (const ItemRow& row : parse_list_file(text)) {
      EXPECT_EQ(row.address.find('\n'), std::string::npos);
      EXPECT_FALSE(row.address.ends_with('\r'));
    }

    const ListClassification listing = classify_list_address(text);
    // Only this direction is checked: no kind means no key.
    if (listing.kind == ListKind::None) {
      EXPECT_TRUE(listing.key.empty());
    }
  }
}

TEST(HostileInputTest, LargePagesOfUnfinishedItemsFindNothing) {
  // Each unit opens an item and never completes it. The first is 21 bytes long, so its page holds
  // about 23,800 openings; a reader that searched to the end of the page from each one would make
  // this test very slow.
  for (const std::string unit :
       {"<a class=\"item-name\" ", "<a title=\"x\"  href=\"", "<div class=\"image\">\n\t<a href=\"",
        "<a class=\"item-name\" href=\"id="}) {
    std::string page;
    while (page.size() < 500000)
      page += unit;
    const ListingPage result = read_listing_page(page, "h");
    EXPECT_TRUE(result.offers.empty()) << unit;
  }
}

} // namespace
} // namespace kestrani
