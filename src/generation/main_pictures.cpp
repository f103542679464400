#include "generation/main_pictures.h"

#include "core/digest.h"
#include "core/file_io.h"
#include "core/time_text.h"
#include "generation/picture_prefetch.h"
#include "xml/xml_tree.h"

#include <algorithm>
#include <atomic>

namespace kestrani {
namespace {

constexpr std::string_view kImageListPath =
    "rsp/Responses/Response/Result/result/toReturn/imageList";
constexpr std::string_view kImageAddressPath =
    "rsp/Responses/Response/Result/result/toReturn/imageList/originalImageURI";
constexpr std::string_view kOfferPath = "rsp/Responses/Response/Result/result/toReturn";

} // namespace

long long next_picture_millisecond(const Clock& clock) {
  static std::atomic<long long> last_used{0};
  const long long now = epoch_time_value(clock.now_local(), EpochUnit::Milliseconds);
  long long last = last_used.load();
  long long next = 0;
  do {
    next = std::max(now, last + 1);
  } while (!last_used.compare_exchange_weak(last, next));
  return next;
}

std::vector<std::string> main_picture_addresses(const XmlTree& answer, size_t limit) {
  // download_main_pictures takes the first imageList element while it has
  // children and then deletes it: the same as walking the imageList elements
  // in order up to the first one without children.
  std::vector<std::string> addresses;
  std::vector<std::string> names;
  if (!answer.child_names(kOfferPath, names))
    return addresses;
  for (size_t i = 0; i < names.size() && addresses.size() < limit; ++i) {
    if (names[i] != "imageList")
      continue;
    const std::string element = std::string(kOfferPath) + "/@" + std::to_string(i + 1);
    if (answer.child_count(element) <= 0)
      break;
    addresses.push_back(answer.get_text(element + "/originalImageURI"));
  }
  return addresses;
}

const char* main_picture_extension(int package_type) {
  return package_type == 4 ? ".ali" : ".tbi";
}

std::string download_main_pictures(XmlTree& answer, const ItemContext& item) {
  const std::string position = item.position();
  const std::string extension = main_picture_extension(item.package_type);
  std::string pictures;
  int saved = 0;
  const int cap = item.state.pictures_per_offer();
  item.log("  开始下载 第：" + position + "  个宝贝   宝贝主图数据！\r\n");
  for (int k = 1; answer.child_count(kImageListPath) > 0; ++k) {
    if (k > cap) {
      log_pictures_left_out(item, "主图", cap, main_picture_addresses(answer));
      break;
    }
    if (!item.may_download())
      return pictures;
    item.log("  正在下载 第：" + std::to_string(k) + "  张 宝贝主图数据... \r\n");
    const std::string name =
        md5_hex(std::to_string(next_picture_millisecond(item.clock)) + item.title + item.offer_id);
    const std::string address = answer.get_text(kImageAddressPath);
    const std::string path = path_in_folder(item.picture_folder, name + extension);
    FetchAttempt download = item_picture_download(item, address, PictureRound::First);
    if (item.cancelled())
      return pictures;
    // A picture that could not be had or kept is left out of the column
    // altogether: an entry must always name a file that holds the picture.
    std::string error = "no picture";
    const bool fetched = !no_picture(download);
    // A picture can be fetched again: it is never half-written under its name,
    // but not worth waiting for the disk.
    const bool kept = fetched && save_picture(download, path, &error);
    download = FetchAttempt{};
    if (kept) {
      if (item.written_files)
        item.written_files->push_back(path);
      pictures += name + ":1:" + std::to_string(saved) + ":|;";
      ++saved;
    } else {
      item.log("  第：" + std::to_string(k) + "  张 宝贝主图下载失败，已略过：" + address +
               (fetched ? "（" + error + "）" : std::string()) + "\r\n");
    }
    if (!answer.delete_node(kImageListPath))
      break;
  }
  item.log("  下载完毕 第：" + position + "  个宝贝   宝贝主图数据！\r\n");
  return pictures;
}

} // namespace kestrani
