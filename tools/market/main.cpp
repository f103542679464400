// kestrani-market: the marketplace, its open API, picture hosts and
// configuration server on 127.0.0.1, for real runs without the internet.
#include "market/market_server.h"
#include "market/shutdown_watch.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>

#include <malloc.h>

// Options are parsed straight into the settings, checked against one another, and handed to the
// server, which is then watched, bound and run in that order. The exit code is 0 after a served
// run or a requested stop, 1 when watching, binding or serving fails, and 2 when the two
// credential counts contradict each other. A command line that does not parse returns the code
// CLI11 picks.
int main(int argc, char** argv) {
  using kestrani::market::MarketServer;
  using kestrani::market::MarketSettings;

  // Every picture is made for its request, a few hundred kilobytes at a time.
  // With glibc's defaults each one is a fresh mapping faulted in page by page;
  // kept in the heap, the next picture reuses the pages.
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  // Up to 64 MB of free memory stays at the top of the heap before glibc returns it to the kernel.
  // Without this, freeing a large picture could trim the heap and the next one would fault its
  // pages in again.
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);

  // The options below write into these fields, so the values they hold now are the defaults.
  // capture_default_str() copies the current value into the help text when it is called, so a
  // default has to be set before its option is added.
  MarketSettings settings;
  int port = 18688;
  bool stop_on_eof = false;

  CLI::App app{"kestrani-market: a marketplace simulator on 127.0.0.1.\n"
               "Serves config.localhost, gw.localhost, detail.localhost, "
               "detail.tmall.localhost, item.taobao.localhost, <shop>.shop.localhost,\n"
               "img.taobao.localhost, img.cn.localhost, cbu.localhost and market.localhost "
               "(see market.localhost/ for the catalogue)."};
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--seed", settings.catalogue.seed,
                 "Seed of every generated page, answer and fault")
      ->capture_default_str();
  app.add_option("--shops", settings.catalogue.shops, "Number of shops (layouts take turns)")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  app.add_option("--offers-per-shop", settings.catalogue.offers_per_shop, "Offers in each shop")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  app.add_option("--credentials", settings.catalogue.credentials,
                 "Credentials in the configuration document")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  app.add_option("--bad-credentials", settings.catalogue.bad_credentials,
                 "How many of the first credentials the gateway does not know")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  app.add_option("--key-head", settings.catalogue.key_head,
                 "Characters of an app key stored at the front")
      ->check(CLI::Range(0, 7))
      ->capture_default_str();
  app.add_option("--secret-head", settings.catalogue.secret_head,
                 "Characters of an app secret stored at the front")
      ->check(CLI::Range(0, 10))
      ->capture_default_str();
  // No default is captured for the two picture counts, because leaving them out means a varying
  // number, which the help text describes in words.
  app.add_option("--main-pictures", settings.catalogue.main_pictures,
                 "Main pictures of every generated offer (default: one to four)")
      ->check(CLI::Range(0, 64));
  app.add_option("--desc-pictures", settings.catalogue.desc_pictures,
                 "Description pictures of every generated offer (default: one to three)")
      ->check(CLI::Range(0, 64));
  app.add_flag(
      "--rule-breakers", settings.catalogue.rule_breakers,
      "Add the offers 530000000001 to 530000000004, which break the listing\n"
      "assistant's rules: a title too long, a price of 0, six main pictures, a 4 MB picture");
  app.add_option("--latency-ms", settings.latency_ms, "Delay added to every answer")
      ->check(CLI::Range(0, 600000))
      ->capture_default_str();
  app.add_option("--jitter-ms", settings.jitter_ms, "Up to this much more delay, by the seed")
      ->check(CLI::Range(0, 600000))
      ->capture_default_str();
  app.add_option("--fault-rate", settings.fault_rate,
                 "Share of answers that fail: reset, stall, truncated body or 500")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  // Names are collected as text and turned into enum values after parsing. Left empty, the list in
  // the settings stays empty too, which stands for all four kinds.
  std::vector<std::string> fault_kinds;
  // The delimiter splits one argument, so "reset,500" becomes two entries, and each is checked
  // against the four names.
  app.add_option("--fault-kinds", fault_kinds,
                 "Kinds of fault to choose from: reset, stall, truncate, 500 (default all)")
      ->delimiter(',')
      ->check(CLI::IsMember({"reset", "stall", "truncate", "500"}));
  app.add_option("--stall-ms", settings.stall_ms, "How long a stalled answer stops halfway")
      ->check(CLI::Range(0, 600000))
      ->capture_default_str();
  app.add_option("--quota", settings.quota,
                 "Calls each app key may make within the quota window; 0 = no limit")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  app.add_option("--quota-window-ms", settings.quota_window_ms, "Length of the quota window")
      ->check(CLI::Range(1, 86400000))
      ->capture_default_str();
  app.add_option("--block-after", settings.block_after,
                 "Page requests within a block window before the page hosts answer with a "
                 "verification page until the window is over; 0 = never")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  app.add_option("--block-window-ms", settings.block_window_ms, "Length of the block window")
      ->check(CLI::Range(1, 86400000))
      ->capture_default_str();
  app.add_flag("--stop-on-eof", stop_on_eof,
               "Stop when standard input ends (for a parent process that may die)");
  app.add_flag("--verbose", settings.verbose, "Print one line per request on standard error");

  // CLI11 also reports --help by throwing a ParseError; exit() prints the right text for either
  // case and returns 0 for help.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  // Repeated names are kept: "reset,reset,500" puts three entries into the settings.
  for (const auto& name : fault_kinds)
    if (const auto kind = kestrani::market::fault_kind_named(name))
      settings.fault_kinds.push_back(*kind);
  // The range checks look at one option at a time, so this relation can be tested only once both
  // values are known. With 5 credentials, 5 bad ones pass and 6 end the program here.
  if (settings.catalogue.bad_credentials > settings.catalogue.credentials) {
    std::fprintf(stderr, "kestrani-market: --bad-credentials (%d) exceeds --credentials (%d)\n",
                 settings.catalogue.bad_credentials, settings.catalogue.credentials);
    return 2;
  }

  // Peers hang up mid-answer; that must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  // The server is declared before the watch because the watch's callback holds a reference to it.
  // Locals are destroyed in reverse order, so the watch goes first.
  MarketServer server(settings);
  // A stop may be asked for before run() is reached. stop() just sets a latch, so such a request
  // is remembered and run() ends soon after it starts.
  kestrani::market::ShutdownWatch watch(stop_on_eof, [&server] { server.stop(); });
  if (!watch.ok()) {
    std::fprintf(stderr, "kestrani-market: cannot watch for signals\n");
    return 1;
  }
  const int bound = server.bind(port);
  if (bound <= 0) {
    std::fprintf(stderr, "kestrani-market: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // Standard output is fully buffered when it is a pipe, so a parent process waiting for this line
  // would not see it without the flush. With --port 0 the line also tells which port was picked.
  // The socket is already listening here, so a client that connects at once waits in the backlog.
  std::printf("listening on http://127.0.0.1:%d\n", bound);
  std::fflush(stdout);
  const bool served = server.run();
  return served ? 0 : 1;
}
