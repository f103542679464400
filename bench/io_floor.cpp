// io_floor: the least processor time the kernel's part of a generation run can
// cost on this machine, to set cpu_ms_per_item (bench/run_throughput) against.
//
// It takes the pictures of the catalogue run_throughput's 1000-item run uses
// (one shop of 1000 offers, the simulator's default seed): each offer's main
// pictures and the description pictures its hosts hold, at their sizes. A
// thread on 127.0.0.1 plays the picture host: for each request of about 150
// bytes it sends back that many bytes. The measured thread does only what no
// implementation can leave out, with the fewest system calls: one folder per
// item; for each picture one request sent, the body read in 128 KiB reads and
// each read written into an unnamed file in the folder, the file linked under
// its name and closed. No HTTP, no parsing, no offer answer, no package, no
// workspace. Its CPU time (user + system of the thread alone, getrusage
// RUSAGE_THREAD) over the 1000 items is the floor; the median of three runs.
//
// Then the same with each item committed to a workspace as a run does it (one
// transaction per item: its outcome, a package row as long as the offer's
// title and description, its picture files), to set the workspace's share
// beside it.
//
// Then the same pictures laid out as a run lays them out, each item committed
// as with the workspace on: five threads at once, as the run's five workers,
// each claiming the next item and talking to a host of its own; the main
// pictures of every item go into the one folder of the package and its
// description pictures into the item's folder. Every thread's CPU time is
// summed. What this adds to the floor with commits is what the kernel spends
// on five writers in one folder, one file system and one database at once.
//
// The last lines are one figure each, for scripts.
#include "market/catalogue.h"
#include "support/temp_dir.h"
#include "workspace/workspace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kItems = 1000;
constexpr int kRuns = 3;
constexpr size_t kReadBytes = 128 * 1024;
constexpr size_t kRequestBytes = 150;
constexpr int kWorkers = 5;

// One offer as the floor sees it: its pictures' sizes in bytes, as a run
// downloads them, and the row a run would commit for it.
struct FloorItem {
  std::vector<size_t> sizes; // the main pictures first
  size_t main_pictures = 0;
  kestrani::ItemRow row;
  std::string package_row;
};

std::vector<FloorItem> floor_items() {
  kestrani::market::CatalogueSettings settings;
  settings.shops = 1;
  settings.offers_per_shop = kItems;
  const kestrani::market::Catalogue catalogue(settings);
  std::vector<FloorItem> items;
  auto add = [&catalogue](std::vector<size_t>& sizes, const std::string& address) {
    const auto [host, path] = kestrani::market::picture_key_parts(address);
    if (const auto* picture = catalogue.find_picture(host, path))
      sizes.push_back(picture->size);
  };
  for (const size_t index : catalogue.shops().front().offers) {
    const auto& offer = catalogue.offers()[index];
    FloorItem item;
    item.row = {offer.title, offer.listing_price, "http://detail.localhost/offer/" + offer.id,
                offer.id};
    item.package_row = offer.title + "," + offer.description;
    std::vector<size_t>& sizes = item.sizes;
    for (const std::string& image : offer.images)
      add(sizes, image);
    item.main_pictures = sizes.size();
    const std::string& html = offer.description;
    for (size_t pos = html.find("src=\""); pos != std::string::npos;
         pos = html.find("src=\"", pos)) {
      pos += 5;
      const size_t end = html.find('"', pos);
      if (end == std::string::npos)
        break;
      add(sizes, html.substr(pos, end - pos));
    }
    items.push_back(std::move(item));
  }
  return items;
}

double thread_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool send_all(int socket, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Names the unnamed file fd: by the descriptor itself where the kernel lets
// this process, by /proc otherwise, as the engine does.
bool link_file(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
    return true;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return (errno == ENOENT || errno == EPERM) &&
         ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A request of kRequestBytes that names the size of the body it asks for.
std::string request_for(size_t size) {
  std::string request = std::to_string(size);
  request.resize(kRequestBytes, 'r');
  return request;
}

// The picture host: answers each request with as many bytes as it names.
void serve(int listener) {
  const int connection = ::accept(listener, nullptr, nullptr);
  if (connection < 0)
    return;
  std::vector<char> body;
  char request[kRequestBytes + 1] = {};
  while (::recv(connection, request, kRequestBytes, MSG_WAITALL) == kRequestBytes) {
    const size_t size = std::strtoull(request, nullptr, 10);
    if (body.size() < size)
      body.resize(size, 'x');
    if (!send_all(connection, body.data(), size))
      break;
  }
  ::close(connection);
}

// A connection on 127.0.0.1 to a host thread of its own.
class HostLink {
public:
  HostLink() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    host_ = std::thread(serve, listener_);
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    connected_ = client_ >= 0 &&
                 ::connect(client_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                 ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
  }
  ~HostLink() {
    if (client_ >= 0)
      ::close(client_);
    if (listener_ >= 0) {
      ::shutdown(listener_, SHUT_RDWR);
      ::close(listener_);
    }
    if (host_.joinable())
      host_.join();
  }
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;

  bool connected() const { return connected_; }

  // One picture of size bytes into a new file in folder, named name once
  // complete: the request sent, the body read in kReadBytes reads and each
  // read written as it comes.
  bool fetch(const std::string& folder, const std::string& name, size_t size) {
    const int file = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    const std::string request = request_for(size);
    bool ok = file >= 0 && send_all(client_, request.data(), request.size());
    for (size_t got = 0; ok && got < size;) {
      const ssize_t read = ::recv(client_, buffer_.data(), std::min(buffer_.size(), size - got), 0);
      ok = read > 0 && ::write(file, buffer_.data(), static_cast<size_t>(read)) == read;
      got += read > 0 ? static_cast<size_t>(read) : 0;
    }
    ok = ok && link_file(file, name);
    if (file >= 0)
      ::close(file);
    return ok;
  }

private:
  int listener_ = -1;
  int client_ = -1;
  bool connected_ = false;
  std::thread host_;
  std::vector<char> buffer_ = std::vector<char>(kReadBytes);
};

// The run the items are committed to, or 0 when it could not be begun.
std::int64_t begin_floor_run(kestrani::Workspace& workspace, const std::vector<FloorItem>& items,
                             const std::string& folder) {
  kestrani::RunStart start;
  for (const FloorItem& item : items)
    start.items.push_back(item.row);
  start.package = folder + "/floor.csv";
  start.package_type = 5;
  return workspace.begin_run(start);
}

// Commits item number (from 0) of items with its picture files, as a worker does.
bool commit_item(kestrani::Workspace& workspace, std::int64_t run_id,
                 const std::vector<FloorItem>& items, size_t item,
                 std::vector<std::string> picture_files) {
  kestrani::FinishedItem finished;
  finished.item_number = static_cast<int>(item) + 1;
  finished.item = items[item].row;
  finished.succeeded = true;
  finished.package_row = items[item].package_row;
  finished.picture_files = std::move(picture_files);
  if (workspace.record_item(run_id, finished))
    return true;
  errno = EIO;
  return false;
}

// One run's CPU seconds of the measured thread, or a negative number when a
// system call or a commit failed. With a workspace, each item is committed to
// it after its pictures.
double one_run(const std::vector<FloorItem>& items, const std::string& folder,
               kestrani::Workspace* workspace) {
  const std::int64_t run_id = workspace ? begin_floor_run(*workspace, items, folder) : 0;
  if (workspace && run_id == 0)
    return -1;
  HostLink host;
  if (!host.connected())
    return -1;
  const double before = thread_cpu_seconds();
  bool ok = true;
  for (size_t item = 0; ok && item < items.size(); ++item) {
    const std::string item_folder = folder + "/" + std::to_string(item);
    ok = ::mkdir(item_folder.c_str(), 0755) == 0;
    std::vector<std::string> picture_files;
    const std::vector<size_t>& sizes = items[item].sizes;
    for (size_t k = 0; ok && k < sizes.size(); ++k) {
      picture_files.push_back(item_folder + "/" + std::to_string(k) + ".jpg");
      ok = host.fetch(item_folder, picture_files.back(), sizes[k]);
    }
    if (ok && workspace)
      ok = commit_item(*workspace, run_id, items, item, std::move(picture_files));
  }
  if (!ok) {
    std::fprintf(stderr, "io_floor: %s\n", std::strerror(errno));
    return -1;
  }
  return thread_cpu_seconds() - before;
}

// The pictures as a run lays them out, by kWorkers threads at once, each item
// committed to workspace: the CPU seconds of all of them, or a negative number
// when a system call or a commit failed.
double layout_run(const std::vector<FloorItem>& items, const std::string& folder,
                  kestrani::Workspace& workspace) {
  const std::int64_t run_id = begin_floor_run(workspace, items, folder);
  if (run_id == 0)
    return -1;
  std::atomic<size_t> next_item{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  double cpu = 0;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kWorkers; ++worker)
    workers.emplace_back([&] {
      HostLink host;
      if (!host.connected()) {
        failed = true;
        return;
      }
      const double before = thread_cpu_seconds();
      for (size_t item = next_item++; !failed && item < items.size(); item = next_item++) {
        const std::string item_folder = folder + "/" + std::to_string(item);
        bool ok = ::mkdir(item_folder.c_str(), 0755) == 0;
        const FloorItem& floor_item = items[item];
        std::vector<std::string> picture_files;
        for (size_t k = 0; ok && k < floor_item.sizes.size(); ++k) {
          const bool main_picture = k < floor_item.main_pictures;
          const std::string& target = main_picture ? folder : item_folder;
          picture_files.push_back(target + "/" + std::to_string(item) + "_" + std::to_string(k) +
                                  ".jpg");
          ok = host.fetch(target, picture_files.back(), floor_item.sizes[k]);
        }
        ok = ok && commit_item(workspace, run_id, items, item, std::move(picture_files));
        if (!ok) {
          std::fprintf(stderr, "io_floor: %s\n", std::strerror(errno));
          failed = true;
        }
      }
      const double spent = thread_cpu_seconds() - before;
      std::lock_guard lock(mutex);
      cpu += spent;
    });
  for (std::thread& worker : workers)
    worker.join();
  return failed ? -1 : cpu;
}

enum class FloorKind { Pictures, WithCommit, Layout };

// The median of three runs' CPU milliseconds per item, or a negative number
// when one failed.
double median_run(const std::vector<FloorItem>& items, FloorKind kind) {
  static const char* const kNames[] = {"pictures", "with a commit per item",
                                       "laid out as a run, five threads, commits"};
  std::vector<double> cpu;
  for (int run = 0; run < kRuns; ++run) {
    const kestrani::test::TempDir out; // removed after the run, outside the measure
    kestrani::Workspace workspace;
    if (kind != FloorKind::Pictures && !workspace.open(out.file("workspace.sqlite")))
      return -1;
    const double seconds =
        kind == FloorKind::Layout
            ? layout_run(items, out.path(), workspace)
            : one_run(items, out.path(), kind == FloorKind::WithCommit ? &workspace : nullptr);
    if (seconds < 0)
      return -1;
    std::printf("%s, run %d: %.3f ms per item\n", kNames[static_cast<int>(kind)], run + 1,
                seconds * 1000.0 / kItems);
    cpu.push_back(seconds);
  }
  std::sort(cpu.begin(), cpu.end());
  return cpu[kRuns / 2] * 1000.0 / kItems;
}

} // namespace

int main() {
  const auto items = floor_items();
  size_t pictures = 0;
  size_t bytes = 0;
  for (const FloorItem& item : items) {
    pictures += item.sizes.size();
    for (const size_t size : item.sizes)
      bytes += size;
  }
  const double floor = median_run(items, FloorKind::Pictures);
  const double with_commit = median_run(items, FloorKind::WithCommit);
  const double layout = median_run(items, FloorKind::Layout);
  if (floor < 0 || with_commit < 0 || layout < 0)
    return 1;
  std::printf("pictures_per_item: %.2f\n", static_cast<double>(pictures) / kItems);
  std::printf("kb_per_item: %.1f\n", static_cast<double>(bytes) / 1024.0 / kItems);
  std::printf("io_floor_cpu_ms_per_item: %.3f\n", floor);
  std::printf("io_floor_with_commit_cpu_ms_per_item: %.3f\n", with_commit);
  std::printf("io_floor_layout_cpu_ms_per_item: %.3f\n", layout);
  return 0;
}
