#pragma once

#include "market/hosts.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani::market {

// The four listing page layouts a shop can use.
enum class PageLayout { classic, wangpu, street, tmall };

// How an offer answer is encoded: UTF-8 with a declaration, GBK declared as
// gb2312, or UTF-8 without any declaration.
enum class AnswerEncoding { utf8_declared, gbk_declared, utf8_undeclared };

// How the description travels inside the answer: a CDATA section holding the
// HTML, or the HTML entity-escaped as element text.
enum class DescriptionForm { cdata, escaped };

enum class PictureFormat { jpeg, png, gif, bmp };

// How a picture host answers for one picture.
enum class PictureBehaviour {
  normal,
  flaky,           // odd-numbered requests fail with 503, even-numbered ones succeed
  html_error,      // an HTML error page with status 200
  needs_size_query // answers only when the query carries numeric w and h
};

struct PictureEntry {
  PictureFormat format = PictureFormat::jpeg;
  size_t size = 0;
  PictureBehaviour behaviour = PictureBehaviour::normal;
};

struct SkuEntry {
  std::string fid;
  std::string value;
  std::string spec_id;
  std::optional<std::string> price;        // nullopt: the element is left out
  std::optional<std::string> retail_price; // nullopt: the element is left out
  std::string can_book;
  std::string sale_count;
  std::vector<SkuEntry> children; // two-level entries
};

struct Offer {
  std::string id;
  int shop = -1;     // index into the shops; -1 for the fixed offers
  int category = -1; // index into the shop's categories
  std::string title; // plain UTF-8 text
  bool title_in_cdata = false;
  std::string description; // HTML, UTF-8
  DescriptionForm description_form = DescriptionForm::cdata;
  AnswerEncoding encoding = AnswerEncoding::utf8_declared;
  bool detail_title_with_blank = false; // the offer page writes "<title >"
  std::string listing_price;
  std::string amount;
  std::string amount_on_sale;
  std::string saled_count;
  std::string unit_weight;
  std::string unit;
  std::string retail_price;
  std::string post_category;
  std::string send_goods;
  std::string freight_template;
  std::string term;
  std::string member_id;
  std::vector<std::string> images;                               // complete addresses
  std::vector<std::pair<std::string, std::string>> price_ranges; // range, price
  std::vector<std::pair<std::string, std::string>> features;     // fid, value
  std::vector<SkuEntry> skus;
  std::vector<std::pair<std::string, std::string>> sku_pictures; // value name, address
};

struct Category {
  std::string name;
  std::string scid;
  std::string cat_id;
  std::vector<size_t> offers; // indexes into Catalogue::offers()
};

struct Shop {
  std::string name; // the host's first label
  std::string host; // name + ".shop.localhost"
  std::string title;
  PageLayout layout = PageLayout::classic;
  std::vector<size_t> offers; // indexes into Catalogue::offers()
  std::vector<Category> categories;
};

struct Credential {
  std::string app_key;    // 7 characters
  std::string app_secret; // 10 characters
  bool known = true;      // false: the gateway has never heard of it
};

struct CatalogueSettings {
  uint64_t seed = 20240501;
  int port = 18688; // the port addresses inside pages and answers name
  int shops = 4;
  int offers_per_shop = 60;
  int credentials = 3;
  int bad_credentials = 0;
  int key_head = 3;
  int secret_head = 4;
  // Main and description pictures of every generated offer; below 0, the
  // catalogue's own mix (one to four, one to three).
  int main_pictures = -1;
  int desc_pictures = -1;
  // Adds the offers that break the listing assistant's rules (rule_breaker_offers).
  bool rule_breakers = false;
};

// Everything the marketplace knows: shops with their categories and offers, the
// fixed offers of interest, the API credentials and the pictures its hosts hold.
// Built once from the settings; read-only afterwards, so threads share it freely.
class Catalogue {
public:
  explicit Catalogue(const CatalogueSettings& settings);

  const CatalogueSettings& settings() const { return settings_; }
  static constexpr size_t page_size() { return 24; }

  const std::vector<Shop>& shops() const { return shops_; }
  const std::vector<Offer>& offers() const { return offers_; }
  const Offer* find_offer(std::string_view id) const;
  // By host without port, e.g. "putong.shop.localhost".
  const Shop* find_shop(std::string_view host) const;

  const std::vector<Credential>& credentials() const { return credentials_; }
  // A credential the gateway accepts; nullptr for unknown (or bad) keys.
  const Credential* find_known_key(std::string_view app_key) const;
  // The stored forms of the configuration document: the last head-count
  // characters moved to the front.
  std::string stored_key(const Credential& credential) const;
  std::string stored_secret(const Credential& credential) const;

  // path is the decoded request path (GBK bytes where it has Chinese characters).
  const PictureEntry* find_picture(std::string_view host, std::string_view path) const;
  size_t picture_count() const { return pictures_.size(); }

  // "http://" + host + ":" + port + path.
  std::string address(std::string_view host, std::string_view path) const;

private:
  void add_fixed_offers();
  void add_shops();
  Offer generated_offer(int shop, int index) const;
  void register_pictures(const Offer& offer);
  void add_picture(std::string_view address, PictureEntry entry);
  void add_credentials();

  CatalogueSettings settings_;
  std::vector<Shop> shops_;
  std::vector<Offer> offers_;
  std::map<std::string, size_t, std::less<>> offer_index_;
  std::vector<Credential> credentials_;
  std::map<std::string, PictureEntry, std::less<>> pictures_; // host + "\n" + path
};

// The host (without port) and the decoded request path of an address, as a
// picture host sees it: the query dropped, Chinese characters as GBK bytes.
std::pair<std::string, std::string> picture_key_parts(std::string_view address);

// The fixed offers every catalogue holds whatever the seed; fixed_offers.cpp.
std::vector<Offer> fixed_offers(const Catalogue& catalogue);

// Offers that a package check must name, in the catalogue only with
// --rule-breakers: 530000000001 a title of 63 GBK bytes, 530000000002 a retail
// price of 0, 530000000003 six main pictures, 530000000004 a main picture of
// 4 MB. Each breaks that one rule only. fixed_offers.cpp.
std::vector<Offer> rule_breaker_offers(const Catalogue& catalogue);
} // namespace kestrani::market
