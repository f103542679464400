// The offers of interest: fixed content, the same for every seed, each carrying
// one of the shapes the marketplace's answers come in.
#include "market/catalogue.h"

namespace kestrani::market {

namespace {

SkuEntry sku(std::string fid, std::string value, std::string spec, std::optional<std::string> price,
             std::optional<std::string> retail, std::string can_book, std::string sale_count) {
  SkuEntry entry;
  entry.fid = std::move(fid);
  entry.value = std::move(value);
  entry.spec_id = std::move(spec);
  entry.price = std::move(price);
  entry.retail_price = std::move(retail);
  entry.can_book = std::move(can_book);
  entry.sale_count = std::move(sale_count);
  return entry;
}

SkuEntry sku_group(std::string fid, std::string value, std::vector<SkuEntry> children) {
  SkuEntry entry;
  entry.fid = std::move(fid);
  entry.value = std::move(value);
  entry.children = std::move(children);
  return entry;
}

Offer base_offer(const std::string& id, std::string title) {
  Offer offer;
  offer.id = id;
  offer.title = std::move(title);
  offer.listing_price = "25.00";
  offer.amount = "5000";
  offer.amount_on_sale = "4800";
  offer.saled_count = "120";
  offer.unit_weight = "0.35";
  offer.unit = "个";
  offer.retail_price = "39.00";
  offer.post_category = "1032705";
  offer.send_goods = "3001";
  offer.freight_template = "1001";
  offer.term = "90";
  offer.member_id = "b2b-fixed";
  offer.price_ranges = {{"1-99", "25.00"}, {"≥100", "21.50"}};
  offer.features = {{"287", "品牌：恒源"}, {"1398", "产地：浙江义乌"}};
  return offer;
}

} // namespace

std::vector<Offer> fixed_offers(const Catalogue& catalogue) {
  auto cbu = [&](const std::string& path) { return catalogue.address(kMainPictureHost, path); };
  auto tb = [&](const std::string& path) { return catalogue.address(kTaobaoPictureHost, path); };
  auto cn = [&](const std::string& path) { return catalogue.address(kPictureHost, path); };
  auto img = [](const std::string& address) {
    return "<p><img src=\"" + address + "\" alt=\"\" /></p>";
  };
  std::vector<Offer> offers;

  // 600000000001: the reference offer. UTF-8 declared, CDATA description with
  // one Taobao-space JPEG and one PNG elsewhere, three main pictures, one-level skus.
  {
    Offer o = base_offer("600000000001", "不锈钢保温杯 500ml 商务礼品");
    o.description = "<p>品质保证, <b>现货</b>供应</p>" +
                    img(tb("/imgextra/i1/600000000001_d1.jpg")) +
                    img(cn("/imgextra/i2/600000000001_d2.png"));
    o.images = {cbu("/img/ibank/600000000001_1.jpg"), cbu("/img/ibank/600000000001_2.jpg"),
                cbu("/img/ibank/600000000001_3.png")};
    o.skus = {
        sku("3216", "黑色", "a0000000000000000000000000000001", "25.00", "39.00", "2000", "15"),
        sku("3216", "白色", "a0000000000000000000000000000002", "25.00", "39.00", "2800", "8")};
    o.sku_pictures = {{"黑色", cbu("/img/ibank/sku/600000000001_1.jpg")},
                      {"白色", cbu("/img/ibank/sku/600000000001_2.jpg")}};
    offers.push_back(std::move(o));
  }
  // 600000000002: answer declared gb2312 and encoded in GBK; two-level skus.
  {
    Offer o = base_offer("600000000002", "纯棉碎花连衣裙 夏季新款");
    o.encoding = AnswerEncoding::gbk_declared;
    o.unit = "件";
    o.listing_price = "59.00";
    o.retail_price = "89.00";
    o.price_ranges = {{"2-9", "59.00"}, {"≥10", "49.00"}};
    o.description = "<p>纯棉面料，透气舒适。</p>" + img(tb("/imgextra/i1/600000000002_d1.jpg"));
    o.images = {cbu("/img/ibank/600000000002_1.jpg"), cbu("/img/ibank/600000000002_2.jpg")};
    o.skus = {
        sku_group(
            "3216", "红色",
            {sku("450", "S", "b0000000000000000000000000000001", "59.00", "89.00", "100", "3"),
             sku("450", "M", "b0000000000000000000000000000002", "59.00", "89.00", "80", "5")}),
        sku_group(
            "3216", "蓝色",
            {sku("450", "S", "b0000000000000000000000000000003", "61.00", "89.00", "60", "0")})};
    o.sku_pictures = {{"红色", cbu("/img/ibank/sku/600000000002_1.jpg")}};
    offers.push_back(std::move(o));
  }
  // 600000000003: UTF-8 answer without any declaration.
  {
    Offer o = base_offer("600000000003", "陶瓷茶具套装 12头");
    o.encoding = AnswerEncoding::utf8_undeclared;
    o.unit = "套";
    o.description = "<p>景德镇陶瓷</p>" + img(cn("/imgextra/i1/600000000003_d1.gif"));
    o.images = {cbu("/img/ibank/600000000003_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000004: entity-escaped description with entities, quotes, commas,
  // both kinds of line break, an img tag and a background attribute.
  {
    Offer o = base_offer("600000000004", "手工竹编收纳篮 大号");
    o.description_form = DescriptionForm::escaped;
    o.description = "<div style=\"color:#333\">手工制作&nbsp;&ldquo;匠心&rdquo;&hellip;&mdash;"
                    "限量, 包邮</div>\r\n<p><img src=\"" +
                    tb("/imgextra/i3/600000000004_d1.jpg") +
                    "\" /></p>\n<table><tr><td background=\"" +
                    cn("/imgextra/i3/600000000004_bg.gif") + "\">\"尺寸\"说明</td></tr></table>";
    o.images = {cbu("/img/ibank/600000000004_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000005: title as element text with an apostrophe, "&", "|", "*" and "?"
  // (written as &apos; and &amp; in the answer).
  {
    Offer o = base_offer("600000000005", "Chef's 不锈钢锅&盖|2L*3件套?");
    o.description = "<p>加厚锅底</p>";
    o.images = {cbu("/img/ibank/600000000005_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000006: title in CDATA with "<", ">", a double quote, "&" and "?".
  {
    Offer o = base_offer("600000000006", "复古台灯 <北欧风> \"Nordic\" 款&灯罩?");
    o.title_in_cdata = true;
    o.description = "<p>暖光护眼</p>";
    o.images = {cbu("/img/ibank/600000000006_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000007: sku prices missing or empty; a price range with neither "-" nor "≥".
  {
    Offer o = base_offer("600000000007", "加厚羊毛围巾 冬季");
    o.unit = "条";
    o.price_ranges = {{"1-49", "16.00"}, {"≥50", "15.00"}, {"1000以上", "12.00"}};
    o.description = "<p>羊毛混纺</p>";
    o.images = {cbu("/img/ibank/600000000007_1.jpg")};
    o.skus = {
        sku("3216", "灰色", "c0000000000000000000000000000001", std::nullopt, std::nullopt, "300",
            "4"),
        sku("3216", "粉色", "c0000000000000000000000000000002", "", "19.00", "200", "2"),
        sku("3216", "黑色", "c0000000000000000000000000000003", "15.00", std::nullopt, "100", "0"),
        sku_group("3216", "白色",
                  {sku("450", "L", "c0000000000000000000000000000004", std::nullopt, "21.00", "50",
                       "1")})};
    offers.push_back(std::move(o));
  }
  // 600000000008: no pictures at all: no imageList, no picture in the description.
  {
    Offer o = base_offer("600000000008", "实木衣架 10只装");
    o.description = "<p>纯文字描述，没有图片。</p>";
    offers.push_back(std::move(o));
  }
  // 600000000009: a description picture that fails on odd-numbered requests.
  {
    Offer o = base_offer("600000000009", "便携双肩包 防水");
    o.description = "<p>大容量</p>" + img(cn("/imgextra/flaky/600000000009_d1.jpg"));
    o.images = {cbu("/img/ibank/600000000009_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000010: a description picture whose path has Chinese characters; the
  // host knows it only by the GBK bytes of that path.
  {
    Offer o = base_offer("600000000010", "红色连衣裙 修身款");
    o.description = "<p>修身显瘦</p>" + img(cn("/imgextra/宝贝图片/红色连衣裙.jpg"));
    o.images = {cbu("/img/ibank/600000000010_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000011: a description picture whose host answers an HTML error page (status 200).
  {
    Offer o = base_offer("600000000011", "玻璃餐盘 圆形");
    o.description = "<p>钢化玻璃</p>" + img(cn("/imgextra/error/600000000011_d1.jpg"));
    o.images = {cbu("/img/ibank/600000000011_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000012: two missing description pictures (404), one in an img tag and
  // one in a background attribute.
  {
    Offer o = base_offer("600000000012", "简约收纳盒 三件套");
    o.description = "<p>多用途</p>" + img(cn("/imgextra/missing/600000000012_a.jpg")) +
                    "<table><tr><td background=\"" + cn("/imgextra/missing/600000000012_b.jpg") +
                    "\">背景</td></tr></table>";
    o.images = {cbu("/img/ibank/600000000012_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000013: a description picture whose address carries "&amp;" in its query;
  // the host answers only when w and h both arrive (400 otherwise).
  {
    Offer o = base_offer("600000000013", "时尚拖鞋 夏季");
    o.unit = "双";
    o.description = "<p>防滑底</p>" + img(cn("/imgextra/i5/600000000013_d1.jpg?w=750&amp;h=750"));
    o.images = {cbu("/img/ibank/600000000013_1.jpg")};
    offers.push_back(std::move(o));
  }
  // 600000000014: pictures of every type, in and out of the Taobao picture space.
  {
    Offer o = base_offer("600000000014", "复古台灯 实木底座");
    o.description = "<p>四种图片</p>" + img(tb("/imgextra/i1/600000000014_d1.jpg")) +
                    img(cn("/imgextra/i2/600000000014_d2.png")) +
                    img(tb("/imgextra/i3/600000000014_d3.bmp")) +
                    img(cn("/imgextra/i4/600000000014_d4.gif"));
    o.images = {cbu("/img/ibank/600000000014_1.jpg"), cbu("/img/ibank/600000000014_2.png"),
                cbu("/img/ibank/600000000014_3.gif"), cbu("/img/ibank/600000000014_4.bmp")};
    offers.push_back(std::move(o));
  }
  // 600000000015: its offer page writes the title as "<title >".
  {
    Offer o = base_offer("600000000015", "家用玻璃水杯 6只装");
    o.detail_title_with_blank = true;
    o.description = "<p>耐高温</p>";
    o.images = {cbu("/img/ibank/600000000015_1.jpg")};
    offers.push_back(std::move(o));
  }
  return offers;
}

std::vector<Offer> rule_breaker_offers(const Catalogue& catalogue) {
  auto cbu = [&](const std::string& path) { return catalogue.address(kMainPictureHost, path); };
  auto offer = [&](const std::string& id, std::string title) {
    Offer o = base_offer(id, std::move(title));
    o.description = "<p>规则检查用宝贝。</p>";
    o.images = {cbu("/img/ibank/" + id + "_1.jpg")};
    o.skus = {sku("3216", "红色", "0123456789abcdef0123456789abcdef", "25.00", "39.00", "10", "1")};
    return o;
  };
  std::vector<Offer> offers;
  // 31 Chinese characters and a letter: 63 GBK bytes.
  offers.push_back(
      offer("530000000001", "超长标题纯棉短袖T恤男夏季新款宽松大码圆领半袖打底衫潮流百搭上衣"));
  Offer free = offer("530000000002", "零元价格测试宝贝");
  free.retail_price = "0";
  offers.push_back(std::move(free));
  Offer six = offer("530000000003", "六张主图测试宝贝");
  six.images.clear();
  for (int k = 1; k <= 6; ++k)
    six.images.push_back(cbu("/img/ibank/530000000003_" + std::to_string(k) + ".jpg"));
  offers.push_back(std::move(six));
  Offer huge = offer("530000000004", "大图测试宝贝");
  huge.images = {cbu("/img/ibank/huge/530000000004_1.jpg")};
  offers.push_back(std::move(huge));
  return offers;
}

} // namespace kestrani::market
