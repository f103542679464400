#include "generation/main_pictures.h"

#include "core/digest.h"
#include "core/file_io.h"
#include "core/time_text.h"
#include "web/download.h"
#include "xml/xml_tree.h"

#include <algorithm>
#include <atomic>

namespace kestrani {
namespace {

constexpr std::string_view kImageListPath =
    "rsp/Responses/Response/Result/result/toReturn/imageList";
constexpr std::string_view kImageAddressPath =
    "rsp/Responses/Response/Result/result/toReturn/imageList/originalImageURI";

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

const char* main_picture_extension(int package_type) {
  return package_type == 4 ? ".ali" : ".tbi";
}

std::string download_main_pictures(XmlTree& answer, const ItemContext& item) {
  const std::string position = item.position();
  const std::string extension = main_picture_extension(item.package_type);
  std::string pictures;
  item.log("  开始下载 第：" + position + "  个宝贝   宝贝主图数据！\r\n");
  for (int k = 1; answer.child_count(kImageListPath) > 0; ++k) {
    if (!item.may_download())
      return pictures;
    item.log("  正在下载 第：" + std::to_string(k) + "  张 宝贝主图数据... \r\n");
    const std::string name =
        md5_hex(std::to_string(next_picture_millisecond(item.clock)) + item.title + item.offer_id);
    pictures += name + ":1:" + std::to_string(k - 1) + ":|;";
    const Bytes bytes = download_bytes(answer.get_text(kImageAddressPath), item.cancel);
    if (item.cancelled())
      return pictures;
    write_file_atomically(path_in_folder(item.picture_folder, name + extension), bytes);
    if (!answer.delete_node(kImageListPath))
      break;
  }
  item.log("  下载完毕 第：" + position + "  个宝贝   宝贝主图数据！\r\n");
  return pictures;
}

} // namespace kestrani
