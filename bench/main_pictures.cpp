// Peak memory of the main-picture step for one offer with 40 pictures of 20 MB
// each, fetched ahead through a worker's session from a local server run in a
// child process (so that its memory is not counted).
//   main_pictures_bench            the run's way: every body written to its file as
//                                  it arrives, so memory holds no picture
//   main_pictures_bench hold-all   every body in memory until all have arrived
#include "generation/main_pictures.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "generation/generation_fetch.h"
#include "generation/item_context.h"
#include "generation/picture_prefetch.h"
#include "regex/regex_matcher.h"
#include "web/retry.h"
#include "web/transfer_session.h"
#include "xml/xml_tree.h"

#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int kPictures = 40;
constexpr size_t kPictureBytes = 20u << 20;

// Serves /p/N.jpg (20 MB each) on 127.0.0.1; writes its port to the pipe.
[[noreturn]] void serve(int port_pipe) {
  const std::string body(kPictureBytes, 'x');
  httplib::Server server;
  server.Get(R"(/p/\d+\.jpg)", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "image/jpeg");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (write(port_pipe, &port, sizeof port) != static_cast<ssize_t>(sizeof port))
    _exit(1);
  close(port_pipe);
  server.listen_after_bind();
  _exit(0);
}

std::string answer_text(int port) {
  std::string images;
  for (int i = 1; i <= kPictures; ++i)
    images += "<imageList><originalImageURI>http://127.0.0.1:" + std::to_string(port) + "/p/" +
              std::to_string(i) + ".jpg</originalImageURI></imageList>";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn><subject>cup</subject><details></details>" +
         images + "</toReturn></result></Result></Response></Responses></rsp>";
}

} // namespace

int main(int argc, char** argv) {
  using namespace kestrani;
  const bool hold_all = argc > 1 && std::strcmp(argv[1], "hold-all") == 0;
  int fds[2];
  if (pipe(fds) != 0)
    return 1;
  const pid_t server = fork();
  if (server < 0)
    return 1;
  if (server == 0) {
    close(fds[0]);
    serve(fds[1]);
  }
  close(fds[1]);
  int port = 0;
  if (read(fds[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port) || port <= 0)
    return 1;
  close(fds[0]);

  const std::string folder =
      (std::filesystem::temp_directory_path() / ("kestrani-main-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(folder);
  AppState state;
  XmlTree answer;
  answer.load(answer_text(port), true, true);
  TransferSession session;
  PicturePrefetch prefetched;
  ItemContext item{state, system_clock(), 1, 1, 1, "cup", "1", folder, 5, nullptr, {}};
  item.session = &session;
  item.prefetched = &prefetched;
  size_t saved = 0;
  if (hold_all) {
    RetryHooks hooks;
    hooks.session = &session;
    const std::vector<FetchAttempt> results = web_generation_fetch().download_pictures(
        main_picture_addresses(answer), PictureRound::First, hooks);
    for (const FetchAttempt& result : results)
      saved += body_size(result) == kPictureBytes ? 1 : 0;
  } else {
    RegexMatcher picture_matcher;
    RegexMatcher cjk_matcher;
    prefetch_item_pictures(answer, item, picture_matcher, cjk_matcher);
    const std::string column = download_main_pictures(answer, item);
    for (size_t at = column.find(":|;"); at != std::string::npos; at = column.find(":|;", at + 1))
      ++saved;
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::filesystem::remove_all(folder);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("main_pictures_saved: %zu of %d\n", saved, kPictures);
  std::printf("main_pictures_40%s_peak_mb: %.0f\n", hold_all ? "_hold_all" : "",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return saved == kPictures ? 0 : 1;
}
