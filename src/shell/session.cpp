#include "shell/session.h"

#include "shell/home_folder.h"

namespace kestrani {
namespace {

CollectionContext collection_context(AppState& state, const Endpoints& endpoints) {
  const CollectionHosts hosts{.offer_detail_host = endpoints.offer_detail_host,
                              .tmall_detail_host = endpoints.tmall_detail_host,
                              .taobao_item_host = endpoints.taobao_item_host};
  return CollectionContext{state, system_clock(), hosts, {}};
}

} // namespace

Session::Session(std::string home_folder, Endpoints endpoints, MessageSink& messages)
    : home_folder_(std::move(home_folder)), endpoints_(std::move(endpoints)),
      log_file_(log_folder_path(home_folder_)), crawls_(collection_context(state_, endpoints_)),
      runner_(state_, run_controls_, messages,
              GenerationSettings{.api_gateway_host = endpoints_.api_gateway_host,
                                 .home_folder = home_folder_}) {
  // Without a log file the program works all the same; only the log of the
  // whole run is not kept beyond what memory holds.
  if (!home_folder_.empty() && log_file_.open())
    state_.subscribe_log([this](const std::string& text) { log_file_.append(text); });
}

Session::~Session() {
  stop_everything();
}

std::string Session::options_file() const {
  return options_file_path(home_folder_);
}

void Session::stop_everything() {
  runner_.stop_generation();
  crawls_.stop_all();
  runner_.wait_until_ended();
}

} // namespace kestrani
