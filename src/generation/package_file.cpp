/*
 * Turns offer values into the rows of a listing package and writes the package as one file. A row
 * is laid out as UTF-8 text by taobao_row or business_row through RowBuilder, which keeps a value
 * inside its own field. Rows gather in PackageRows, whose mutex lets several threads add to it,
 * and are joined by place when the file is written. The conversion to GBK or UTF-16LE comes last,
 * while the file's bytes are put together. The order of calls in the two row functions has to
 * match the column names in the header texts.
 */
#include "generation/package_file.h"

#include "core/codepage.h"
#include "core/file_io.h"

#include <algorithm>

namespace kestrani {
namespace {

// The names in the second line stand in the order in which taobao_row adds its fields: price is
// the eighth name and the eighth call. A column added or moved here must change there too.
constexpr std::string_view kTaobaoHeader =
    "version 1.00,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
    "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
    "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,"
    "has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,"
    "has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,skuProps,"
    "inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,navigation_type,"
    "user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,features,item_size,"
    "item_weight,wireless_desc\r\n"
    "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,"
    "运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,邮费模版ID,"
    "会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,"
    "用户输入名-值对,商家编码,销售属性别名,代充类型,数字ID,本地ID,宝贝分类,账户名称,宝贝状态,"
    "闪电发货,新品,食品专项,尺码库,物流体积,物流重量,无线详情\r\n";

// These lines end in LF alone, while the rows that follow them end in CR LF from
// RowBuilder::finish. The names follow the order of the calls in business_row.
constexpr std::string_view kBusinessHeader =
    "appname:alizhuli;version:6.2.9.11627;loginid:qzr\n"
    "offerId\tsubject\tpostCategryId\timageList\tsendGoodsAddressId\tfreightTemplateId\t"
    "termOfferProcess\tdetails\tdetails(sub)\tproductFeatureList\tcustomizedFeatureList\t"
    "skuArray\tskuPics\tproductUnitWeight\tamount\tamountOnSale\tpriceRanges\tunitPrice\t"
    "isSupportOnlineTrade\tisSupportMix\tisSkuOffer\tisSkuTradeSupported\tisProcessingOffer\t"
    "isPicAuthOffer\tisPriceAuthOffer\n"
    "产品ID\t标题\t类目\t产品图片\t发货地址\t运费设置\t有效期\t产品详情\t产品详情（sub）\t产品属性"
    "\t"
    "自定义类目属性\tSKU属性\tSKU图片\t单位重量\t供货总量\t可售数量\t价格区间\t单价\t"
    "是否支持网上交易\t是否支持混批\t是否SKU信息\t是否规格报价\t是否加工定制\t是否图片授权\t"
    "是否价格授权\n";

// Makes a quote count as content inside a quoted field: 5" becomes 5"". The caller adds the outer
// quotes.
std::string double_quotes(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    out.push_back(c);
    if (c == '"')
      out.push_back('"');
  }
  return out;
}

// A stored-form value has its quotes doubled already. A run of quotes of odd
// length cannot come from that, and would end the field early: it gets one
// more quote, so the field stays whole. Correct stored text passes unchanged.
std::string even_quote_runs(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  size_t i = 0;
  while (i < value.size()) {
    if (value[i] != '"') {
      out.push_back(value[i++]);
      continue;
    }
    size_t run = 0;
    while (i < value.size() && value[i] == '"') {
      ++run;
      ++i;
    }
    // One quote becomes two and three become four, while two stay two.
    out.append(run % 2 == 0 ? run : run + 1, '"');
  }
  return out;
}

std::string without_chars(std::string_view value, std::string_view chars) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (chars.find(c) == std::string_view::npos)
      out.push_back(c);
  return out;
}

// Each call that adds a value adds exactly one field, even for an empty value, so the sequence of
// calls is the column order.
class RowBuilder {
public:
  explicit RowBuilder(char separator) : separator_(separator) {}

  // A value that stands between quotes in the file.
  void quoted(std::string_view raw) { add('"' + double_quotes(clean(raw)) + '"'); }
  // Doubling here as well would turn a stored pair of quotes into four, which reads back as two
  // quotes instead of one.
  void quoted_stored(std::string_view stored) { add('"' + even_quote_runs(clean(stored)) + '"'); }
  // A value written as it is. One that holds the separator, a quote or a line
  // break would split the row, so it is quoted instead.
  void plain(std::string_view raw) {
    std::string value = clean(raw);
    // In a comma row 1,5 is written as "1,5". In a tab row clean has already taken out tabs and
    // line breaks, so only a quote in the value leads to quoting.
    if (value.find_first_of(std::string{separator_, '"', '\r', '\n'}) != std::string::npos)
      add('"' + double_quotes(value) + '"');
    else
      add(value);
  }
  // Writes a pair of quotes, where fixed("") leaves nothing at all between the separators.
  void empty_quoted() { add("\"\""); }
  // Neither cleans nor escapes, so it suits only constants without a separator, quote or line
  // break.
  void fixed(std::string_view value) { add(std::string(value)); }

  std::string finish() const { return text_ + "\r\n"; }
  int field_count() const { return fields_; }

private:
  // The tab-separated package cannot carry tabs or line breaks in a value.
  std::string clean(std::string_view value) const {
    // The characters are dropped without a space in their place, so words on either side of a tab
    // run together. A comma row keeps them, because quotes around the field can hold them.
    return separator_ == '\t' ? without_chars(value, "\t\r\n") : std::string(value);
  }
  void add(const std::string& field) {
    // The count decides, not whether text_ is empty, because the first field may itself be empty:
    // fixed("") and then fixed("1") must give ",1".
    if (fields_++ > 0)
      text_.push_back(separator_);
    text_ += field;
  }

  char separator_;
  std::string text_;
  int fields_ = 0;
};

std::string taobao_row(const OfferRow& r) {
  // The description is one line in the package: a CR or LF left in it goes.
  const std::string description = without_chars(r.description, "\r\n");
  RowBuilder b(',');
  b.quoted(r.title);              // 1 title
  b.plain(r.post_categry_id);     // 2 cid
  b.empty_quoted();               // 3 seller_cids
  b.fixed("1");                   // 4 stuff_status
  b.empty_quoted();               // 5 location_state
  b.empty_quoted();               // 6 location_city
  b.fixed("1");                   // 7 item_type
  b.plain(r.retail_price);        // 8 price
  b.fixed("0");                   // 9 auction_increment
  b.plain(r.amount);              // 10 num
  b.plain(r.term_offer_process);  // 11 valid_thru
  b.plain(r.freight_template_id); // 12 freight_payer
  b.fixed("");                    // 13 post_fee
  b.fixed("");                    // 14 ems_fee
  b.fixed("");                    // 15 express_fee
  b.fixed("0");                   // 16 has_invoice
  b.fixed("");                    // 17 has_warranty
  b.fixed("1");                   // 18 approve_status
  b.fixed("0");                   // 19 has_showcase
  b.empty_quoted();               // 20 list_time
  b.quoted_stored(description);   // 21 description
  b.empty_quoted();               // 22 cateProps
  b.fixed("0");                   // 23 postage_id
  b.fixed("0");                   // 24 has_discount
  b.empty_quoted();               // 25 modified
  b.fixed("");                    // 26 upload_fail_msg
  b.fixed("");                    // 27 picture_status
  b.fixed("0");                   // 28 auction_point
  b.quoted(r.pictures);           // 29 picture
  b.empty_quoted();               // 30 video
  b.quoted(r.sku_props);          // 31 skuProps
  b.empty_quoted();               // 32 inputPids
  b.empty_quoted();               // 33 inputValues
  b.empty_quoted();               // 34 outer_id
  b.empty_quoted();               // 35 propAlias
  b.fixed("0");                   // 36 auto_fill
  b.plain(r.offer_id);            // 37 num_id
  b.fixed("0");                   // 38 local_cid
  b.fixed("2");                   // 39 navigation_type
  b.fixed("");                    // 40 user_name
  b.fixed("1");                   // 41 syncStatus
  b.fixed("0");                   // 42 is_lighting_consigment
  b.fixed("0");                   // 43 is_xinpin
  b.fixed("");                    // 44 foodparame
  b.empty_quoted();               // 45 features
  b.fixed("");                    // 46 item_size
  b.plain(r.product_unit_weight); // 47 item_weight
  b.empty_quoted();               // 48 wireless_desc
  return b.finish();
}

std::string business_row(const OfferRow& r) {
  RowBuilder b('\t');
  b.plain(r.offer_id);            // 1 offerId
  b.quoted(r.title);              // 2 subject
  b.plain(r.post_categry_id);     // 3 postCategryId
  b.quoted(r.pictures);           // 4 imageList
  b.plain(r.send_goods_id);       // 5 sendGoodsAddressId
  b.plain(r.freight_template_id); // 6 freightTemplateId
  b.plain(r.term_offer_process);  // 7 termOfferProcess
  // Needs no stripping beforehand as in taobao_row, since clean removes line breaks from every
  // value of a tab-separated row.
  b.quoted_stored(r.description); // 8 details
  b.empty_quoted();               // 9 details(sub)
  b.quoted_stored(r.features);    // 10 productFeatureList
  b.fixed("0");                   // 11 customizedFeatureList
  b.quoted_stored(r.sku_array);   // 12 skuArray
  b.quoted_stored(r.sku_pics);    // 13 skuPics
  b.plain(r.product_unit_weight); // 14 productUnitWeight
  b.plain(r.amount);              // 15 amount
  b.plain(r.amount_on_sale);      // 16 amountOnSale
  b.plain(r.price_ranges);        // 17 priceRanges
  b.fixed("0");                   // 18 unitPrice
  b.fixed("1");                   // 19 isSupportOnlineTrade
  b.fixed("0");                   // 20 isSupportMix
  b.fixed("1");                   // 21 isSkuOffer
  b.fixed("0");                   // 22 isSkuTradeSupported
  b.fixed("0");                   // 23 isProcessingOffer
  b.fixed("0");                   // 24 isPicAuthOffer
  b.fixed("0");                   // 25 isPriceAuthOffer
  return b.finish();
}

} // namespace

int package_layout(int package_type) {
  return package_type == kBusinessPackage ? kBusinessPackage : kTaobaoPackage;
}

void PackageRows::append(std::string_view row) {
  std::lock_guard lock(mutex_);
  // One above the last stored row's place, so append never has to clear in_order_. With append
  // alone the places run 0, 1, 2.
  const int place = rows_.empty() ? 0 : rows_.back().first + 1;
  rows_.emplace_back(place, std::string(row));
}

void PackageRows::put(int place, std::string_view row) {
  std::lock_guard lock(mutex_);
  // Comparing with the last row is enough: the flag stays true only while no row has come in below
  // its predecessor. Places 0, 2, 1 clear it at the 1, and nothing sets it again.
  if (!rows_.empty() && rows_.back().first > place)
    in_order_ = false;
  rows_.emplace_back(place, std::string(row));
}

std::string PackageRows::text() const {
  std::vector<std::pair<int, std::string>> rows;
  bool in_order = true;
  {
    // Rows and flag are copied under one lock so that they belong together. Sorting and joining
    // then work on the copy, and threads adding rows do not wait for them.
    std::lock_guard lock(mutex_);
    rows = rows_;
    in_order = in_order_;
  }
  // The sort is stable, so rows put at the same place keep the order they came in.
  if (!in_order)
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t size = 0;
  for (const auto& row : rows)
    size += row.second.size();
  std::string text;
  text.reserve(size);
  for (const auto& row : rows)
    text += row.second;
  return text;
}

int PackageRows::count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::string package_row(const OfferRow& row, int package_type) {
  return package_layout(package_type) == kBusinessPackage ? business_row(row) : taobao_row(row);
}

void append_package_row(PackageRows& rows, const OfferRow& row, int package_type) {
  rows.append(package_row(row, package_type)); // laid out outside the lock
}

Bytes package_header(int package_type) {
  if (package_layout(package_type) == kTaobaoPackage)
    return utf8_to_gbk(kTaobaoHeader);
  // The two bytes are the UTF-16LE byte-order mark. They stand outside the converted text, so the
  // rows that package_file_bytes adds later bring no second mark.
  return Bytes("\xFF\xFE") + utf8_to_utf16le(kBusinessHeader);
}

Bytes package_file_bytes(std::string_view rows_text, int package_type) {
  Bytes bytes = package_header(package_type);
  if (package_layout(package_type) == kTaobaoPackage) {
    bytes += utf8_to_gbk(rows_text);
  } else {
    bytes += utf8_to_utf16le(rows_text);
    // One UTF-16 NUL is two zero bytes. They are appended by count because a string literal of
    // zeros would be taken as empty.
    bytes.append(2, '\0');
  }
  return bytes;
}

bool write_package_file(const PackageRows& rows, const std::string& path, int package_type,
                        std::string* error) {
  // Refused before the rows are joined and converted, which would be wasted work without a place
  // to write to.
  if (path.empty()) {
    if (error)
      *error = "no file name";
    return false;
  }
  // The file holds the rows present when text() takes its copy; a row added after that is not in
  // it.
  return write_file_atomically(path, package_file_bytes(rows.text(), package_type), error);
}

size_t package_row_gbk_replacements(const OfferRow& row, int package_type) {
  // Returns before package_row, so a type-4 row is not laid out just to report 0.
  if (package_type == 4)
    return 0;
  return package_row_gbk_replacements(package_row(row, package_type), package_type);
}

size_t package_row_gbk_replacements(std::string_view laid_out_row, int package_type) {
  // Separators, quotes and the line end are ASCII, which GBK has, so counting over the whole row
  // adds nothing for the layout itself.
  return package_type == 4 ? 0 : count_gbk_replacements(laid_out_row);
}

} // namespace kestrani
