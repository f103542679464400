/*
 * Builds the program's working parts around one shared state and, given a home folder, ties them
 * to a log file and a workspace. A cut-short run is found by unfinished_run, put to the user with
 * resume_question, and then either continued by resume_run or dropped by decline_resume. The
 * destructor goes through stop_everything, so the work is ended while the members it uses still
 * exist.
 */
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

// The later initialisers read home_folder_ and endpoints_, not the parameters, which have been
// moved from by then. This relies on those two members being declared first.
Session::Session(std::string home_folder, Endpoints endpoints, MessageSink& messages)
    : home_folder_(std::move(home_folder)), endpoints_(std::move(endpoints)),
      log_file_(log_folder_path(home_folder_)), crawls_(collection_context(state_, endpoints_)),
      runner_(state_, run_controls_, messages,
              GenerationSettings{.api_gateway_host = endpoints_.api_gateway_host,
                                 .home_folder = home_folder_}),
      supplier_watch_(state_, workspace_, endpoints_.api_gateway_host) {
  // Without a log file the program works all the same; only the log of the
  // whole run is not kept beyond what memory holds. With one, the file holds
  // every line and memory none.
  if (!home_folder_.empty() && log_file_.open()) {
    state_.subscribe_log([this](const std::string& text) { log_file_.append(text); });
    state_.keep_log_in_memory(false);
  }
  if (home_folder_.empty())
    return;
  std::string notice;
  // When this fails the session goes on without keeper or journal. The notice is kept either way,
  // as a successful opening may also have something to say.
  if (!workspace_.open(workspace_file_path(home_folder_), &notice)) {
    workspace_notice_ = notice;
    return;
  }
  workspace_notice_ = notice;
  // The rows go in before the keeper exists, so that putting them back is not taken for a change
  // to the list.
  state_.replace_rows(workspace_.list_rows());
  keeper_ = std::make_unique<ListKeeper>(state_, workspace_);
  runner_.set_journal(&journal_);
  runner_.set_generated_before(
      [this](const std::string& offer_id) { return workspace_.generated_before(offer_id); });
}

Session::~Session() {
  stop_everything();
}

std::string Session::options_file() const {
  return options_file_path(home_folder_);
}

std::optional<UnfinishedRun> Session::unfinished_run(const std::string& package) {
  if (!workspace_.is_open() || runner_.running())
    return std::nullopt;
  std::optional<UnfinishedRun> run =
      package.empty() ? workspace_.latest_unfinished_run() : workspace_.unfinished_run(package);
  // A run without items has nothing to continue, so it is not offered.
  if (run && run->start.items.empty())
    return std::nullopt;
  return run;
}

std::string Session::resume_question(const UnfinishedRun& run) {
  return "上次的生成未完成（已完成 " + std::to_string(run.resume.finished.size()) + "/" +
         std::to_string(run.start.items.size()) + " 个宝贝），是否继续？";
}

bool Session::resume_run(const UnfinishedRun& run) {
  // The settings recorded with the run replace those now in the state, and all of them must be in
  // place before the runner starts.
  const RunSettings settings = parse_run_settings(run.start.settings);
  state_.choose_save_path(run.start.package);
  state_.set_package_type(run.start.package_type);
  state_.set_download_desc_pictures(settings.desc_pictures);
  state_.set_taobao_space_only(settings.taobao_only);
  if (settings.fail_mode != 0)
    state_.set_desc_picture_failure_mode(settings.fail_mode);
  // Comes before the start, so that the journal goes on with this run's record.
  journal_.continue_run(run.id);
  return runner_.start_generation(&run.resume);
}

void Session::decline_resume(const UnfinishedRun& run) {
  workspace_.abandon_run(run.id);
}

std::string Session::generated_text(const std::string& offer_id) {
  if (!workspace_.is_open() || offer_id.empty())
    return {};
  const std::vector<GeneratedOffer> last = workspace_.latest_generations({offer_id});
  if (last.empty())
    return {};
  return last.front().generated + " " + last.front().package;
}

void Session::keep_list() {
  // There is no keeper when no workspace was opened, and then nothing to commit.
  if (keeper_)
    keeper_->flush();
}

void Session::stop_everything() {
  // The runner, crawls and watch are all told to stop before the first wait, so they can wind down
  // side by side. The list is kept last, to take in changes made while the runner was ending. The
  // destructor calls this again after an explicit call, so each step must bear repeating.
  runner_.stop_generation();
  crawls_.stop_all();
  supplier_watch_.stop();
  runner_.wait_until_ended();
  supplier_watch_.wait_until_ended();
  package_checker_.wait_until_ended();
  keep_list();
}

} // namespace kestrani
