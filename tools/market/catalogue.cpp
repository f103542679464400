/*
 * Builds a made-up market in memory: credentials, offers, shops and the pictures they refer to.
 * The constructor fills everything in a fixed order, and the find methods then look things up,
 * giving null when there is no match. Generated content is drawn from a DetRandom made from the
 * seed and a label naming the item, so one item's draws do not depend on another's. Offers live in
 * one list; shops, categories and the id index refer to them by position. Pictures come last,
 * collected from the addresses the finished offers contain.
 */
#include "market/catalogue.h"

#include "core/codepage.h"
#include "market/det_random.h"

#include <array>
#include <cstdio>
#include <set>

namespace kestrani::market {

namespace {

// Names and titles are parallel, and the same position is cast to PageLayout in add_shops, so the
// three orders must agree.
constexpr std::array<std::string_view, 4> kShopNames = {"putong", "wangpu", "jie", "tmall"};
constexpr std::array<std::string_view, 4> kShopTitles = {"普通批发商行", "旺铺精品店", "店铺街小店",
                                                         "新天猫旗舰店"};
constexpr std::array<std::string_view, 3> kCategoryNames = {"热销推荐", "新品上架", "清仓特价"};

constexpr std::array<std::string_view, 8> kAdjectives = {"韩版", "加厚", "便携", "时尚",
                                                         "简约", "复古", "新款", "家用"};
constexpr std::array<std::string_view, 8> kMaterials = {"纯棉", "不锈钢", "真皮", "陶瓷",
                                                        "竹制", "玻璃",   "羊毛", "实木"};
constexpr std::array<std::string_view, 10> kProducts = {
    "连衣裙", "保温杯", "双肩包", "茶具套装", "收纳盒", "台灯", "拖鞋", "围巾", "餐盘", "衣架"};
constexpr std::array<std::string_view, 6> kUnits = {"件", "个", "套", "双", "条", "只"};
constexpr std::array<std::string_view, 6> kColours = {"红色", "蓝色", "黑色",
                                                      "白色", "灰色", "粉色"};
constexpr std::array<std::string_view, 4> kSizes = {"S", "M", "L", "XL"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kFeatures = {{
    {"287", "品牌：恒源"},
    {"1398", "产地：浙江义乌"},
    {"346", "风格：简约"},
    {"2176", "货号：A1024"},
    {"100", "适用人群：成人"},
    {"7869", "包装：独立包装"},
}};

// Works on whole cents, so no rounding creeps in: 1205 gives 12.05. The amount must not be
// negative, since the remainder would bring its own minus sign into the decimals.
std::string price_text(long long cents) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld", cents / 100, cents % 100);
  return buffer;
}

// A sku's spec id: 32 lower-case hex digits.
std::string spec_id(DetRandom& random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i)
    id += kHex[random.below(16)];
  return id;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a format is added. jpeg leaves the switch and takes the final return.
std::string extension_of(PictureFormat format) {
  switch (format) {
  case PictureFormat::png:
    return "png";
  case PictureFormat::gif:
    return "gif";
  case PictureFormat::bmp:
    return "bmp";
  case PictureFormat::jpeg:
    break;
  }
  return "jpg";
}

// Looks at what follows the last dot and compares it case-sensitively: .jpeg counts as jpeg, while
// .JPG or a path without a dot gives nothing and add_picture then skips the address.
std::optional<PictureFormat> format_of(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos)
    return std::nullopt;
  const auto ext = path.substr(dot + 1);
  if (ext == "jpg" || ext == "jpeg")
    return PictureFormat::jpeg;
  if (ext == "png")
    return PictureFormat::png;
  if (ext == "gif")
    return PictureFormat::gif;
  if (ext == "bmp")
    return PictureFormat::bmp;
  return std::nullopt;
}

std::string img_tag(const std::string& address) {
  // register_pictures finds the end of an address by the closing double quote, so the attribute
  // has to keep this form.
  return "<p><img src=\"" + address + "\" alt=\"\" /></p>";
}

} // namespace

std::pair<std::string, std::string> picture_key_parts(std::string_view address) {
  std::string_view rest = address;
  if (rest.substr(0, 7) == "http://")
    rest.remove_prefix(7);
  const auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? "/" : rest.substr(slash);
  if (const auto colon = host.find(':'); colon != std::string_view::npos)
    host = host.substr(0, colon);
  if (const auto query = path.find('?'); query != std::string_view::npos)
    path = path.substr(0, query);
  return {std::string(host), utf8_to_gbk(path)};
}

Catalogue::Catalogue(const CatalogueSettings& settings) : settings_(settings) {
  // The order matters: fixed_offers is handed this half-built object before the shops exist, and
  // the pictures can be registered only once the offer list is complete.
  add_credentials();
  add_fixed_offers();
  add_shops();
  for (const auto& offer : offers_)
    register_pictures(offer);
}

const Offer* Catalogue::find_offer(std::string_view id) const {
  const auto it = offer_index_.find(id);
  // The pointer refers to the catalogue's own element; null means the id is unknown.
  return it == offer_index_.end() ? nullptr : &offers_[it->second];
}

const Shop* Catalogue::find_shop(std::string_view host) const {
  for (const auto& shop : shops_)
    if (shop.host == host)
      return &shop;
  return nullptr;
}

const Credential* Catalogue::find_known_key(std::string_view app_key) const {
  for (const auto& credential : credentials_)
    if (credential.known && credential.app_key == app_key)
      return &credential;
  return nullptr;
}

namespace {
std::string rotate_last_to_front(const std::string& value, int head) {
  // Limits the count to the string's length: 1234567 with head 3 becomes 5671234. A zero or
  // negative head, or one as long as the string or longer, leaves the value unchanged.
  const size_t n = std::min(value.size(), static_cast<size_t>(std::max(head, 0)));
  return value.substr(value.size() - n) + value.substr(0, value.size() - n);
}
} // namespace

std::string Catalogue::stored_key(const Credential& credential) const {
  // Reading the stored form back means moving the first key_head characters to the end again.
  return rotate_last_to_front(credential.app_key, settings_.key_head);
}

std::string Catalogue::stored_secret(const Credential& credential) const {
  return rotate_last_to_front(credential.app_secret, settings_.secret_head);
}

const PictureEntry* Catalogue::find_picture(std::string_view host, std::string_view path) const {
  // The key must be put together exactly as in add_picture, with the newline marking where the
  // host ends.
  std::string key(host);
  key += '\n';
  key += path;
  const auto it = pictures_.find(key);
  return it == pictures_.end() ? nullptr : &it->second;
}

std::string Catalogue::address(std::string_view host, std::string_view path) const {
  // The path must bring its own leading slash. The port is part of the address here and is removed
  // again by picture_key_parts.
  return "http://" + std::string(host) + ":" + std::to_string(settings_.port) + std::string(path);
}

void Catalogue::add_credentials() {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::set<std::string> keys;
  for (int i = 0; i < settings_.credentials; ++i) {
    // A label per credential ties its draws to its position, so raising the number of credentials
    // leaves the earlier ones as they were.
    DetRandom random(settings_.seed, "credential:" + std::to_string(i));
    Credential credential;
    // Draws again until the key is new, because lookups go by the key alone.
    do {
      credential.app_key = std::to_string(random.between(1000000, 9999999));
    } while (!keys.insert(credential.app_key).second);
    for (int c = 0; c < 10; ++c)
      credential.app_secret += kAlphabet[random.below(kAlphabet.size())];
    // The bad ones come first: with 5 credentials of which 2 are bad, positions 0 and 1 are
    // unknown and 2 to 4 are known.
    credential.known = i >= settings_.bad_credentials;
    credentials_.push_back(std::move(credential));
  }
}

void Catalogue::add_fixed_offers() {
  std::vector<Offer> offers = fixed_offers(*this);
  if (settings_.rule_breakers) {
    for (auto& offer : rule_breaker_offers(*this))
      offers.push_back(std::move(offer));
  }
  for (auto& offer : offers) {
    // Indexes before storing: the current size is the position the offer is about to get, and its
    // id must be read before the move empties it.
    offer_index_.emplace(offer.id, offers_.size());
    offers_.push_back(std::move(offer));
  }
}

void Catalogue::add_shops() {
  for (int s = 0; s < settings_.shops; ++s) {
    Shop shop;
    // The four kinds repeat in turn, and from the second round on name and title get a number.
    // Shop 5 has kind 1 and round 5 / 4 + 1 = 2, so it is named wangpu2.
    const size_t kind = static_cast<size_t>(s) % kShopNames.size();
    shop.name = std::string(kShopNames[kind]);
    if (s >= static_cast<int>(kShopNames.size()))
      shop.name += std::to_string(s / static_cast<int>(kShopNames.size()) + 1);
    shop.host = shop.name + std::string(kShopHostSuffix);
    shop.title = std::string(kShopTitles[kind]);
    if (s >= static_cast<int>(kShopNames.size()))
      shop.title += std::to_string(s / static_cast<int>(kShopNames.size()) + 1);
    shop.layout = static_cast<PageLayout>(kind);

    // Category 1 holds the first two thirds of the offers (several pages),
    // category 2 the rest (one page, no page counter), category 3 nothing.
    const int total = settings_.offers_per_shop;
    // Two thirds rounded up: 10 offers split into 7 and 3, and a single offer goes into the first
    // category.
    const int first_cut = (2 * total + 2) / 3;
    for (size_t c = 0; c < kCategoryNames.size(); ++c) {
      Category category;
      category.name = std::string(kCategoryNames[c]);
      // Each shop takes a block of ten numbers, so the first has 8011 to 8013 and the second 8021
      // to 8023. More than nine categories would spill into the next shop's block.
      category.scid = std::to_string(8000 + (s + 1) * 10 + static_cast<int>(c) + 1);
      category.cat_id = std::to_string(9000 + (s + 1) * 10 + static_cast<int>(c) + 1);
      shop.categories.push_back(std::move(category));
    }
    for (int j = 0; j < total; ++j) {
      Offer offer = generated_offer(s, j);
      offer.category = j < first_cut ? 0 : 1;
      // Taken before the offer is stored, so shop, category and id index all hold the position it
      // ends up in.
      const size_t index = offers_.size();
      shop.offers.push_back(index);
      shop.categories[static_cast<size_t>(offer.category)].offers.push_back(index);
      offer_index_.emplace(offer.id, index);
      offers_.push_back(std::move(offer));
    }
    shops_.push_back(std::move(shop));
  }
}

Offer Catalogue::generated_offer(int shop, int index) const {
  Offer offer;
  // Shop and index are packed into the number: shop 2, index 14 gives 520103000015. Ids stay
  // distinct while a shop has fewer than a million offers.
  offer.id = std::to_string(520100000000LL + (shop + 1) * 1000000LL + index + 1);
  offer.shop = shop;
  // Seeded by the offer's id, so its content does not change when shops or offers are added. The
  // draws below share this generator, so inserting or removing one can alter what follows it in
  // the offer.
  DetRandom random(settings_.seed, "offer:" + offer.id);

  char code[32];
  std::snprintf(code, sizeof code, "KS%d-%03d", shop + 1, index + 1);
  offer.title = std::string(kAdjectives[random.below(kAdjectives.size())]) +
                std::string(kMaterials[random.below(kMaterials.size())]) +
                std::string(kProducts[random.below(kProducts.size())]) + " " + code;

  // Six rolls in ten give declared UTF-8, two declared GBK and two undeclared UTF-8.
  const auto encoding_roll = random.below(10);
  offer.encoding = encoding_roll < 6   ? AnswerEncoding::utf8_declared
                   : encoding_roll < 8 ? AnswerEncoding::gbk_declared
                                       : AnswerEncoding::utf8_undeclared;
  offer.description_form = random.below(10) < 7 ? DescriptionForm::cdata : DescriptionForm::escaped;
  offer.detail_title_with_blank = shop % 2 == 1;
  offer.member_id = "b2b-" + std::to_string(1000 + shop);

  // Prices: up to three ranges with falling prices.
  long long cents = random.between(300, 30000);
  offer.listing_price = price_text(cents);
  // Each range starts one above the end of the one before, so quantities neither overlap nor leave
  // a hole. With 1000 cents, first_top 9, three ranges and a draw of 50 the result is 1-9 at
  // 10.00, 10-60 at 9.00 and ≥61 at 8.10.
  const long long first_top = random.between(5, 49);
  const auto ranges = random.between(1, 3);
  if (ranges == 1) {
    offer.price_ranges.emplace_back("≥1", price_text(cents));
  } else {
    offer.price_ranges.emplace_back("1-" + std::to_string(first_top), price_text(cents));
    long long low = first_top + 1;
    if (ranges == 3) {
      const long long top = low + random.between(20, 200);
      // Lowers cents itself, so with three ranges the retail price and the sku prices below follow
      // the middle range. With one or two ranges they follow the first.
      cents = cents * 9 / 10;
      offer.price_ranges.emplace_back(std::to_string(low) + "-" + std::to_string(top),
                                      price_text(cents));
      low = top + 1;
    }
    offer.price_ranges.emplace_back("≥" + std::to_string(low), price_text(cents * 9 / 10));
  }
  // One and a half times the current cents: 900 gives 13.50. listing_price was set earlier and
  // keeps the undiscounted price.
  offer.retail_price = price_text(cents * 3 / 2);
  offer.amount = std::to_string(random.between(100, 99999));
  offer.amount_on_sale = std::to_string(random.between(50, 5000));
  offer.saled_count = std::to_string(random.between(0, 3000));
  offer.unit = std::string(kUnits[random.below(kUnits.size())]);
  // Reuses the two-decimal format for a weight, so a draw of 5 becomes 0.05.
  offer.unit_weight = price_text(random.between(5, 500));
  offer.post_category = std::to_string(random.between(1031000, 1039999));
  offer.send_goods = std::to_string(random.between(3000, 3999));
  offer.freight_template = std::to_string(random.between(1000, 1999));
  offer.term = random.below(2) == 0 ? "90" : "-1";

  const auto feature_count = random.between(1, 3);
  const auto feature_start = random.below(kFeatures.size());
  for (long long f = 0; f < feature_count; ++f) {
    // Takes neighbours from a random start and wraps around: start 5 with three features picks 5,
    // 0 and 1. No feature repeats while the count stays below the table's size.
    const auto& [fid, value] = kFeatures[(feature_start + f) % kFeatures.size()];
    offer.features.emplace_back(std::string(fid), std::string(value));
  }

  // Skus: none, one level (colours) or two levels (colours with sizes).
  const auto sku_kind = random.below(3);
  const auto colours = random.between(1, 3);
  const auto colour_start = random.below(kColours.size());
  // For kind 0 the loop does not run and the offer has no skus, though the colour draws above have
  // been made.
  for (long long c = 0; sku_kind != 0 && c < colours; ++c) {
    SkuEntry entry;
    entry.fid = "3216";
    entry.value = std::string(kColours[(colour_start + c) % kColours.size()]);
    if (sku_kind == 1) {
      entry.spec_id = spec_id(random);
      entry.price = price_text(cents);
      entry.retail_price = offer.retail_price;
      entry.can_book = std::to_string(random.between(0, 999));
      entry.sale_count = std::to_string(random.between(0, 99));
    } else {
      // With two levels the colour holds only its name and children; spec id, prices and counts
      // belong to the sizes, taken from S upwards.
      const auto sizes = random.between(1, 3);
      for (long long z = 0; z < sizes; ++z) {
        SkuEntry child;
        child.fid = "450";
        child.value = std::string(kSizes[static_cast<size_t>(z)]);
        child.spec_id = spec_id(random);
        child.price = price_text(cents);
        child.retail_price = offer.retail_price;
        child.can_book = std::to_string(random.between(0, 999));
        child.sale_count = std::to_string(random.between(0, 99));
        entry.children.push_back(std::move(child));
      }
    }
    // Half of the colours on average get a picture, numbered by the colour's place in this offer,
    // so the numbers can have gaps.
    if (random.below(2) == 0)
      offer.sku_pictures.emplace_back(
          entry.value, address(kMainPictureHost, "/img/ibank/sku/" + offer.id + "_" +
                                                     std::to_string(c + 1) + ".jpg"));
    offer.skus.push_back(std::move(entry));
  }

  // Main pictures on the main picture host.
  const auto rolled_pictures = random.between(1, 4);
  const long long pictures =
      settings_.main_pictures >= 0 ? settings_.main_pictures : rolled_pictures;
  for (long long k = 1; k <= pictures; ++k) {
    const auto format = random.below(4) == 0 ? PictureFormat::png : PictureFormat::jpeg;
    offer.images.push_back(
        address(kMainPictureHost,
                "/img/ibank/" + offer.id + "_" + std::to_string(k) + "." + extension_of(format)));
  }

  // Description with one to three pictures, some in the Taobao picture space.
  std::string html = "<p>" + offer.title + "，厂家直销, 品质保证。</p>";
  const auto rolled_described = random.between(1, 3);
  const long long described =
      settings_.desc_pictures >= 0 ? settings_.desc_pictures : rolled_described;
  for (long long k = 1; k <= described; ++k) {
    const auto host = random.below(10) < 6 ? kTaobaoPictureHost : kPictureHost;
    // The cast relies on PictureFormat having four values numbered from 0.
    const auto format = static_cast<PictureFormat>(random.below(4));
    html += img_tag(address(host, "/imgextra/i" + std::to_string(k) + "/" + offer.id + "_d" +
                                      std::to_string(k) + "." + extension_of(format)));
  }
  html += "<p>&nbsp;欢迎&ldquo;批发&rdquo;洽谈&hellip;</p>";
  offer.description = html;
  return offer;
}

// Collects pictures from the finished addresses, so fixed and generated offers are treated alike.
// add_picture decides which of them count.
void Catalogue::register_pictures(const Offer& offer) {
  for (const auto& image : offer.images)
    add_picture(image, {});
  for (const auto& [name, image] : offer.sku_pictures)
    add_picture(image, {});
  // Every picture address named in the description.
  const std::string& html = offer.description;
  size_t pos = 0;
  while ((pos = html.find("http://", pos)) != std::string::npos) {
    // An address ends at the next double quote. Without one the scan stops, and otherwise it goes
    // on from that quote, so it moves forward on each pass.
    const size_t end = html.find('"', pos);
    if (end == std::string::npos)
      break;
    add_picture(std::string_view(html).substr(pos, end - pos), {});
    pos = end;
  }
}

void Catalogue::add_picture(std::string_view address, PictureEntry entry) {
  auto [host, path] = picture_key_parts(address);
  // Descriptions may hold links to other hosts or to files that are not pictures; both are dropped
  // here and at the format check.
  if (!is_picture_host(host))
    return;
  // Pictures under missing/ are referenced but absent: their host answers 404.
  if (path.find("/missing/") != std::string::npos)
    return;
  const auto format = format_of(path);
  if (!format)
    return;
  entry.format = *format;
  // Markers in the path set the behaviour and the first match wins, so flaky beats error. The ?w=
  // test reads the full address because path has already lost its query.
  if (path.find("/flaky/") != std::string::npos)
    entry.behaviour = PictureBehaviour::flaky;
  else if (path.find("/error/") != std::string::npos)
    entry.behaviour = PictureBehaviour::html_error;
  else if (address.find("?w=") != std::string_view::npos)
    entry.behaviour = PictureBehaviour::needs_size_query;
  // Labelled with host and path, so a picture's size does not depend on the order of registration.
  // It is drawn between 20 and 200 KiB, and huge/ then replaces it with 4 MiB.
  DetRandom random(settings_.seed, "picture-size:" + host + path);
  entry.size = static_cast<size_t>(random.between(20 * 1024, 200 * 1024));
  // Pictures under huge/ are larger than the listing assistant takes.
  if (path.find("/huge/") != std::string::npos)
    entry.size = 4 * 1024 * 1024;
  pictures_.emplace(host + "\n" + path, entry);
}

} // namespace kestrani::market
