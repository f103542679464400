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
// The last lines are one figure each, for scripts.
#include "market/catalogue.h"
#include "support/temp_dir.h"
#include "workspace/workspace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// One offer as the floor sees it: its pictures' sizes in bytes, as a run
// downloads them, and the row a run would commit for it.
struct FloorItem {
  std::vector<size_t> sizes;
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

// The picture host: answers each request with the next picture's bytes.
void serve(int listener, const std::vector<FloorItem>& items) {
  const int connection = ::accept(listener, nullptr, nullptr);
  if (connection < 0)
    return;
  const std::vector<char> body(256 * 1024, 'x');
  char request[kRequestBytes];
  for (const FloorItem& item : items)
    for (const size_t size : item.sizes)
      if (::recv(connection, request, sizeof request, MSG_WAITALL) <= 0 ||
          !send_all(connection, body.data(), size)) {
        ::close(connection);
        return;
      }
  ::close(connection);
}

// One run's CPU seconds of the measured thread, or a negative number when a
// system call or a commit failed. With a workspace, each item is committed to
// it after its pictures.
double one_run(const std::vector<FloorItem>& items, const std::string& folder,
               kestrani::Workspace* workspace) {
  std::int64_t run_id = 0;
  if (workspace) {
    kestrani::RunStart start;
    for (const FloorItem& item : items)
      start.items.push_back(item.row);
    start.package = folder + "/floor.csv";
    start.package_type = 5;
    run_id = workspace->begin_run(start);
    if (run_id == 0)
      return -1;
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  std::thread host(serve, listener, std::cref(items));
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  double cpu = -1;
  if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) {
    std::vector<char> buffer(kReadBytes);
    const std::string request(kRequestBytes, 'r');
    const double before = thread_cpu_seconds();
    bool ok = true;
    for (size_t item = 0; ok && item < items.size(); ++item) {
      const std::string item_folder = folder + "/" + std::to_string(item);
      ok = ::mkdir(item_folder.c_str(), 0755) == 0;
      kestrani::FinishedItem finished;
      const std::vector<size_t>& sizes = items[item].sizes;
      for (size_t k = 0; ok && k < sizes.size(); ++k) {
        const int file = ::open(item_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        ok = file >= 0 && send_all(client, request.data(), request.size());
        for (size_t got = 0; ok && got < sizes[k];) {
          const ssize_t read =
              ::recv(client, buffer.data(), std::min(buffer.size(), sizes[k] - got), 0);
          ok = read > 0 && ::write(file, buffer.data(), static_cast<size_t>(read)) == read;
          got += read > 0 ? static_cast<size_t>(read) : 0;
        }
        const std::string name = item_folder + "/" + std::to_string(k) + ".jpg";
        ok = ok && link_file(file, name);
        if (file >= 0)
          ::close(file);
        finished.picture_files.push_back(name);
      }
      if (ok && workspace) {
        finished.item_number = static_cast<int>(item) + 1;
        finished.item = items[item].row;
        finished.succeeded = true;
        finished.package_row = items[item].package_row;
        ok = workspace->record_item(run_id, finished);
        if (!ok)
          errno = EIO;
      }
    }
    if (ok)
      cpu = thread_cpu_seconds() - before;
    else
      std::fprintf(stderr, "io_floor: %s\n", std::strerror(errno));
  }
  if (client >= 0)
    ::close(client);
  ::shutdown(listener, SHUT_RDWR);
  ::close(listener);
  host.join();
  return cpu;
}

// The median of three runs' CPU milliseconds per item, or a negative number
// when one failed.
double median_run(const std::vector<FloorItem>& items, bool commit) {
  std::vector<double> cpu;
  for (int run = 0; run < kRuns; ++run) {
    const kestrani::test::TempDir out; // removed after the run, outside the measure
    kestrani::Workspace workspace;
    if (commit && !workspace.open(out.file("workspace.sqlite")))
      return -1;
    const double seconds = one_run(items, out.path(), commit ? &workspace : nullptr);
    if (seconds < 0)
      return -1;
    std::printf("%s, run %d: %.3f ms per item\n", commit ? "with a commit per item" : "pictures",
                run + 1, seconds * 1000.0 / kItems);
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
  const double floor = median_run(items, false);
  const double with_commit = median_run(items, true);
  if (floor < 0 || with_commit < 0)
    return 1;
  std::printf("pictures_per_item: %.2f\n", static_cast<double>(pictures) / kItems);
  std::printf("kb_per_item: %.1f\n", static_cast<double>(bytes) / 1024.0 / kItems);
  std::printf("io_floor_cpu_ms_per_item: %.3f\n", floor);
  std::printf("io_floor_with_commit_cpu_ms_per_item: %.3f\n", with_commit);
  return 0;
}
