#include "generation/description.h"

#include "core/digest.h"
#include "core/file_io.h"
#include "core/text.h"
#include "generation/link_rewrite.h"
#include "generation/picture_prefetch.h"
#include "generation/picture_type.h"
#include "regex/regex_matcher.h"
#include "xml/xml_tree.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace kestrani {
namespace {

constexpr std::string_view kDetailsPath = "rsp/Responses/Response/Result/result/toReturn/details";
// Pass A finds img tags; pass B finds background attributes, whose quotes are
// already doubled by the time it runs.
constexpr std::string_view kImgPattern = "<IMG .*?\"http://(.*?)\".*?>";
constexpr std::string_view kBackgroundPattern = "background=\"\"http://(.*?)\"\"";
constexpr std::string_view kChinesePattern = "([\\u4e00-\\u9fa5])";

enum FailureMode { kKeep = 1, kDelete = 2, kRetryThenDelete = 3 };

std::string absolute_path(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

// Replaces each Chinese character of text by its percent-encoded GBK bytes;
// false (text unchanged) when it has none.
bool encode_chinese(std::string& text, RegexMatcher& cjk_matcher) {
  if (cjk_matcher.pattern() != kChinesePattern)
    cjk_matcher.create(kChinesePattern);
  const int count = cjk_matcher.execute(text);
  for (int i = 1; i <= count; ++i) {
    const std::string character = cjk_matcher.submatch(i, 1);
    if (!character.empty())
      text = replace_all(text, character, percent_encode_gbk(character));
  }
  return count > 0;
}

// The address a picture in the Taobao picture space is fetched from: every
// "amp;" removed, Chinese characters sent as GBK, as these hosts expect.
std::string taobao_space_address(const std::string& addr, RegexMatcher& cjk_matcher) {
  std::string address = replace_all(addr, "amp;", "");
  encode_chinese(address, cjk_matcher);
  return address;
}

bool skipped_outside_taobao(bool taobao_only, const std::string& addr) {
  return taobao_only && addr.find("taobao") == std::string::npos;
}

class DescriptionPictures {
public:
  DescriptionPictures(const ItemContext& item, std::string& description, RegexMatcher& cjk_matcher)
      : item_(item), description_(description), cjk_matcher_(cjk_matcher),
        cap_(item.state.desc_pictures_per_offer()) {}

  // One pass of one pattern over the description; false when the run was stopped.
  bool run_pass(RegexMatcher& matcher, std::string_view pattern, bool logs_final_failure) {
    matcher.create(pattern);
    // The matches are fixed for the pass even though the description changes.
    const int count = matcher.execute(description_);
    if (count <= 0)
      return true;
    folder_ = make_description_folder(item_);
    bool went_on = true;
    for (int i = 1; i <= count && went_on; ++i)
      went_on = handle_match(matcher.submatch(i, 1), i, count, logs_final_failure);
    // Every link the pass rewrote or removed, in one go: one scan per link
    // would take time growing with the square of the pictures.
    if (!rewrites_.empty())
      description_ = rewrite_links(description_, rewrites_);
    rewrites_.clear();
    return went_on;
  }

  // Logs the pictures past the cap, if any.
  void log_left_out() const {
    if (!left_out_.empty())
      log_pictures_left_out(item_, "描述图片", cap_, left_out_);
  }

private:
  std::string picture_line(int i, int count) const {
    return " 线程：" + std::to_string(item_.worker_number) + "  正在下载第:" + item_.position() +
           " 个宝贝 描述图片 " + std::to_string(i) + "/" + std::to_string(count);
  }

  std::string failure_line(std::string_view what, int i, int count) const {
    return " 线程：" + std::to_string(item_.worker_number) + "  第:" + item_.position() +
           " 个宝贝 描述图片 字节集为0 " + std::string(what) + " " + std::to_string(i) + "/" +
           std::to_string(count) + "\r\n";
  }

  bool handle_match(const std::string& addr, int i, int count, bool logs_final_failure) {
    // "http://" alone names no picture; replacing or removing it would touch
    // every other address of the description.
    if (addr.empty())
      return true;
    const bool taobao_only = item_.state.taobao_space_only();
    if (skipped_outside_taobao(taobao_only, addr)) {
      item_.log(picture_line(i, count) + "  非淘宝空间图片 已跳过\r\n");
      return true;
    }
    // Past the cap the link stays as it is.
    if (taken_ >= cap_) {
      left_out_.push_back("http://" + addr);
      return true;
    }
    ++taken_;
    // Only pictures in the Taobao picture space are taken in that mode; their
    // Chinese characters are sent as GBK, as these hosts expect.
    const std::string address = taobao_only ? taobao_space_address(addr, cjk_matcher_)
                                            : description_picture_address(addr, cjk_matcher_);

    item_.log(picture_line(i, count) + "\r\n");
    FetchAttempt picture;
    if (!fetch(address, picture))
      return false;
    if (store(addr, picture))
      return true;
    switch (item_.state.desc_picture_failure_mode()) {
    case kKeep:
      break;
    case kDelete:
      remove_address(addr);
      item_.log(failure_line("已经删除", i, count));
      break;
    case kRetryThenDelete:
      item_.log(failure_line("正在重新下载", i, count));
      // The first download was already asked again after failures that may
      // pass; this is the one further attempt the user chose.
      if (!fetch(address, picture, Attempts::One))
        return false;
      if (store(addr, picture))
        break;
      remove_address(addr);
      if (logs_final_failure)
        item_.log(failure_line("重新下载失败===已经删除图片", i, count));
      break;
    default:
      break;
    }
    return true;
  }

  enum class Attempts { WithRetries, One };

  // One download of the picture, by default asked again after failures that
  // may pass; no picture (see no_picture) when it failed. False when the run
  // was stopped before or during it.
  bool fetch(const std::string& address, FetchAttempt& picture,
             Attempts attempts = Attempts::WithRetries) {
    if (!item_.may_download())
      return false;
    const std::string url = "http://" + address;
    picture = item_picture_download(
        item_, url, attempts == Attempts::One ? PictureRound::Again : PictureRound::First);
    return !item_.cancelled();
  }

  // Gives the picture a file named by the address and the type of its bytes,
  // then links the description to it. False (the description unchanged) for
  // no picture (an error page is none) or a file that could not be written: a
  // link must name a file that holds the picture.
  bool store(const std::string& addr, const FetchAttempt& picture) {
    if (no_picture(picture))
      return false;
    const std::string name = md5_hex16(addr) + "." + detect_picture_type(picture_head(picture));
    const std::string path = path_in_folder(folder_, name);
    std::string error;
    // A picture can be fetched again: it is never half-written under its name,
    // but not worth waiting for the disk.
    if (!save_picture(picture, path, &error)) {
      item_.log(" 线程：" + std::to_string(item_.worker_number) + "  第:" + item_.position() +
                " 个宝贝 描述图片 文件写失败：" + path + "（" + error + "）\r\n");
      return false;
    }
    if (item_.written_files)
      item_.written_files->push_back(path);
    rewrites_.push_back({"http://" + addr, "file://" + absolute_path(path)});
    return true;
  }

  void remove_address(const std::string& addr) { rewrites_.push_back({"http://" + addr, ""}); }

  const ItemContext& item_;
  std::string& description_;
  RegexMatcher& cjk_matcher_;
  std::string folder_;
  const int cap_;
  int taken_ = 0;                     // pictures of both passes taken so far
  std::vector<std::string> left_out_; // links past the cap
  std::vector<LinkRewrite> rewrites_; // of the pass under way, in the order of its matches
};

} // namespace

std::string clean_description(std::string_view details) {
  static const std::pair<std::string_view, std::string_view> kReplacements[] = {
      {"&quot;", "\"\""},
      {",", "，"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&amp;nbsp;", " "},
      {"&amp;ldquo;", "“"},
      {"&amp;rdquo;", "”"},
      {"&amp;hellip;", "…"},
      {"&amp;mdash;", "—"},
      {"\n", ""},
      {"\r\n", ""},
      // A CR without its LF would still break the package's line.
      {"\r", ""},
      {"\"", "\"\""},
  };
  std::string text(details);
  for (const auto& [from, to] : kReplacements)
    replace_in_place(text, from, to);
  return text;
}

bool unsafe_in_folder_name(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Control characters, DEL, and what ends or escapes an attribute value, a
  // path or a file address ("#" and "?" would cut the local link short).
  if (byte < 0x20 || byte == 0x7F)
    return true;
  constexpr std::string_view kUnsafe = "/\\.% :\"'<>&?#*|";
  return kUnsafe.find(c) != std::string_view::npos;
}

std::string item_folder_name(std::string_view title) {
  std::string name;
  name.reserve(title.size());
  for (char c : title) {
    if (!unsafe_in_folder_name(c))
      name.push_back(c);
  }
  if (name.size() <= kMaxItemFolderNameBytes)
    return name;
  // Cut before the character that would cross the limit, never inside one:
  // UTF-8 continuation bytes are 10xxxxxx.
  size_t cut = kMaxItemFolderNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
    --cut;
  name.resize(cut);
  return name;
}

std::string make_description_folder(const ItemContext& item, bool* created) {
  std::string folder = path_in_folder(item.picture_folder, item_folder_name(item.title));
  if (!item.description_folder_made) {
    std::error_code ignored;
    const bool made = std::filesystem::create_directory(folder, ignored);
    if (created)
      *created = made;
    item.description_folder_made = true;
  }
  return folder;
}

std::string description_picture_address(std::string_view addr, RegexMatcher& cjk_matcher) {
  std::string address(addr);
  if (!encode_chinese(address, cjk_matcher))
    return replace_all(addr, "amp;", "");
  return address;
}

std::vector<std::string> planned_description_downloads(const XmlTree& answer,
                                                       const ItemContext& item,
                                                       RegexMatcher& picture_matcher,
                                                       RegexMatcher& cjk_matcher) {
  std::vector<std::string> urls;
  if (!item.state.download_desc_pictures())
    return urls;
  const bool taobao_only = item.state.taobao_space_only();
  const std::string description = clean_description(answer.get_text(kDetailsPath));
  auto address_of = [&](const std::string& addr) {
    return "http://" + (taobao_only ? taobao_space_address(addr, cjk_matcher)
                                    : description_picture_address(addr, cjk_matcher));
  };

  // The steps take pictures up to the cap, in this order.
  const size_t cap = static_cast<size_t>(std::max(item.state.desc_pictures_per_offer(), 0));
  size_t taken = 0;
  std::vector<std::string> first_pass;
  picture_matcher.create(kImgPattern);
  const int first_count = picture_matcher.execute(description);
  for (int i = 1; i <= first_count; ++i) {
    const std::string addr = picture_matcher.submatch(i, 1);
    if (addr.empty())
      continue;
    first_pass.push_back(addr);
    if (!skipped_outside_taobao(taobao_only, addr) && taken++ < cap)
      urls.push_back(address_of(addr));
  }

  // The first pass rewrites or removes "http://" + its addresses; a second-pass
  // match holding one of them may change or vanish, so it is fetched only when
  // its step asks for it.
  picture_matcher.create(kBackgroundPattern);
  const int second_count = picture_matcher.execute(description);
  for (int i = 1; i <= second_count; ++i) {
    const std::string addr = picture_matcher.submatch(i, 1);
    if (addr.empty() || skipped_outside_taobao(taobao_only, addr))
      continue;
    const std::string linked = "http://" + addr;
    const bool touched = std::any_of(first_pass.begin(), first_pass.end(), [&](const auto& a) {
      return contains_nocase(linked, "http://" + a);
    });
    if (taken++ < cap && !touched)
      urls.push_back(address_of(addr));
  }
  return urls;
}

std::string process_description(XmlTree& answer, const ItemContext& item,
                                RegexMatcher& picture_matcher, RegexMatcher& cjk_matcher) {
  const std::string worker = std::to_string(item.worker_number);
  item.log("线程：" + worker + "  开始获取 第：" + item.position() + "  个宝贝   描述信息！\r\n");
  std::string description = clean_description(answer.get_text(kDetailsPath));
  item.log("线程：" + worker + "  成功获取 第：" + item.position() + "  个宝贝   描述信息！\r\n");

  if (!item.state.download_desc_pictures())
    return description;
  DescriptionPictures pictures(item, description, cjk_matcher);
  if (pictures.run_pass(picture_matcher, kImgPattern, false) &&
      pictures.run_pass(picture_matcher, kBackgroundPattern, true))
    pictures.log_left_out();
  return description;
}

} // namespace kestrani
