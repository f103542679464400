#include "generation/generation_runner.h"
#include "core/worker_priority.h"

#include "core/list_text.h"
#include "core/time_text.h"
#include "generation/description.h"
#include "generation/item_context.h"
#include "generation/main_pictures.h"
#include "generation/offer_fields.h"
#include "generation/offer_request.h"
#include "generation/picture_prefetch.h"
#include "generation/run_log.h"
#include "generation/worker_context.h"

#include <filesystem>
#include <system_error>

namespace kestrani {
namespace {

constexpr std::string_view kCheckSavePath = "请检查保存的文件名是否正确！";
constexpr std::string_view kTooManyItems =
    "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！";
constexpr std::string_view kNotice = "提示";
constexpr std::string_view kCallLimitOver = "  接口调用等待结束，自动继续\r\n";

// The failed-items list beside a package: its name without the extension, then
// "-failed.txt".
std::string failed_list_path_for(const std::string& package_path) {
  const std::filesystem::path package(package_path);
  return (package.parent_path() / (package.stem().string() + "-failed.txt")).string();
}

// The outermost folder of path (path included) that does not exist yet; ""
// when path exists.
std::filesystem::path first_missing_folder(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path missing;
  for (std::filesystem::path p = path; !p.empty() && !std::filesystem::exists(p, ec);
       p = p.parent_path()) {
    missing = p;
    if (p == p.parent_path())
      break;
  }
  return missing;
}

// Removes the folders from leaf up to top that a refused start made, as long
// as they are empty: a refused run leaves nothing behind.
void remove_made_folders(const std::filesystem::path& leaf, const std::filesystem::path& top) {
  if (top.empty())
    return;
  std::error_code ec;
  for (std::filesystem::path p = leaf; !p.empty(); p = p.parent_path()) {
    if (!std::filesystem::remove(p, ec) || p == top || p == p.parent_path())
      return;
  }
}

} // namespace

std::string stopped_run_line(int done, int total) {
  return " 已停止生成数据包：完成 " + std::to_string(done) + "/" + std::to_string(total) +
         " 个宝贝，未写数据包。\r\n";
}

GenerationRunner::GenerationRunner(AppState& state, RunControls& controls, MessageSink& messages,
                                   GenerationSettings settings, const Clock& clock)
    : state_(state), controls_(controls), messages_(messages), settings_(std::move(settings)),
      clock_(clock) {}

GenerationRunner::~GenerationRunner() {
  stop_generation();
  wait_until_ended();
}

void GenerationRunner::set_report_observer(ReportObserver observer) {
  std::lock_guard lock(mutex_);
  report_observer_ = std::move(observer);
}

void GenerationRunner::set_listing_rules(std::shared_ptr<const ListingRules> rules) {
  std::lock_guard lock(mutex_);
  rules_ = std::move(rules);
}

void GenerationRunner::set_journal(RunJournal* journal) {
  std::lock_guard lock(mutex_);
  journal_ = journal;
}

void GenerationRunner::set_generated_before(
    std::function<bool(const std::string& offer_id)> generated_before) {
  std::lock_guard lock(mutex_);
  generated_before_ = std::move(generated_before);
}

void GenerationRunner::log(std::string_view message) const {
  RunLog{state_, clock_}.append(message);
}

bool GenerationRunner::start_generation(const ResumePoint* resume) {
  // Threads of workers that have ended are joined on every way out of here.
  JoinOnExit ended;
  // The list, the log and the buttons tell their observers of every change;
  // none of that happens while mutex_ is held, so that an observer may ask the
  // runner anything. controls_order_ keeps the buttons' changes in the order
  // of the run's: this run's "running" comes before its end's "idle".
  std::unique_lock order(controls_order_);
  RunJournal* journal = nullptr;
  std::function<bool(const std::string&)> generated_before;
  {
    std::lock_guard lock(mutex_);
    if (active_)
      return false;
    ended.threads = take_ended_threads();
    journal = journal_;
    generated_before = generated_before_;
  }

  if (resume ? resume->items.empty() : state_.row_count() == 0)
    return false;
  const std::string picture_folder = state_.picture_folder();
  const std::string package_path = state_.save_path();
  std::string error;
  std::string refusal;
  const std::filesystem::path package_folder = std::filesystem::path(package_path).parent_path();
  const std::filesystem::path package_folder_made = first_missing_folder(package_folder);
  const std::filesystem::path picture_folder_made = first_missing_folder(picture_folder);
  if (package_path.empty()) {
    refusal = kCheckSavePath;
  } else if (!prepare_package_path(package_path, &error)) {
    // The whole run's work would end in a file elsewhere.
    refusal = package_path_refusal(package_path, error);
  } else if (!prepare_picture_folder(picture_folder, &error)) {
    // Every picture would be lost while the log spoke of success.
    refusal = picture_folder_refusal(picture_folder, error);
  }
  // The run's items: the rows with an offer id as they stand now, taken in
  // one step. The limit holds for the rows of that step, so rows a crawl
  // appends meanwhile count neither for it nor for the run.
  std::vector<ItemRow> items;
  if (refusal.empty()) {
    // A continued run goes on with the list it started with.
    items = resume ? resume->items : state_.rows();
    if (items.size() > static_cast<size_t>(kMaxItems)) {
      refusal = kTooManyItems;
      remove_made_folders(picture_folder, picture_folder_made);
      remove_made_folders(package_folder, package_folder_made);
    }
    std::erase_if(items, [](const ItemRow& row) { return row.offer_id.empty(); });
  }
  if (!refusal.empty()) {
    order.unlock();
    messages_.show_message(refusal, kNotice);
    return false;
  }

  if (!resume) {
    state_.remove_rows_without_offer_id();
    log("  去除空ID宝贝【实际宝贝数量为" + std::to_string(items.size()) + "  个宝贝】\r\n");
    if (state_.skip_generated() && generated_before) {
      const size_t before = items.size();
      std::erase_if(items, [&](const ItemRow& row) { return generated_before(row.offer_id); });
      log("  跳过已生成过的宝贝【" + std::to_string(before - items.size()) + "  个宝贝】\r\n");
      if (items.empty()) {
        order.unlock();
        messages_.show_message("列表中的宝贝都已生成过！", kNotice);
        return false;
      }
    }
  }

  const int package_type = package_layout(state_.package_type());
  auto run = std::make_shared<GenerationRun>(items, package_type, picture_folder);
  run->set_reopen_observer([this, r = run.get()] { call_limit_over(*r); });
  run->set_journal(journal);
  if (resume) {
    int reused = 0;
    for (const FinishedItem& finished : resume->finished) {
      if (finished.item_number < 1 || finished.item_number > run->total())
        continue;
      if (finished.succeeded) {
        // A row whose pictures went missing is fetched again.
        if (!pictures_intact(finished))
          continue;
        run->rows().put(finished.item_number, finished.package_row);
        run->count_success();
      } else {
        run->record_failed_item(finished.item_number, run->item(finished.item_number));
      }
      run->mark_done(finished.item_number);
      run->count_item_done();
      ++reused;
    }
    log("  继续上次的生成【已完成 " + std::to_string(reused) + "/" + std::to_string(run->total()) +
        " 个宝贝】\r\n");
  } else if (journal) {
    journal->run_started(
        RunStart{std::move(items), state_.save_path(), package_type,
                 run_settings_text(state_.download_desc_pictures(), state_.taobao_space_only(),
                                   state_.desc_picture_failure_mode())});
  }
  controls_.set_running();
  {
    std::lock_guard lock(mutex_);
    run->set_rules(rules_);
    active_ = run;
    last_run_ = run;
    finishing_ = false;
    for (int number = 1; number <= GenerationRun::kWorkerCount; ++number) {
      auto ended_flag = std::make_shared<bool>(false);
      try {
        std::thread thread([this, run, number, ended_flag] {
          lower_worker_priority();
          generation_worker(run, number);
          // The stop's line comes after every line of the stopped run.
          if (run->leave_worker() && run->stopped())
            log(stopped_run_line(run->items_done(), run->total()));
          worker_ended(ended_flag);
        });
        threads_.push_back({std::move(thread), std::move(ended_flag)});
        ++live_workers_;
      } catch (const std::system_error&) {
        // No thread to be had: the workers already started end at once.
        run->stop();
        active_.reset();
        break;
      }
    }
  }
  if (run->stopped()) {
    controls_.set_idle();
    return false;
  }
  return true;
}

GenerationRunner::JoinOnExit::~JoinOnExit() {
  for (WorkerThread& worker : threads)
    worker.thread.join();
}

void GenerationRunner::toggle_pause() {
  std::lock_guard order(controls_order_);
  const RunControlState controls = controls_.state();
  if (!controls.pause_enabled)
    return;
  const bool pausing = controls.pause_caption == run_caption::kPause;
  {
    std::lock_guard lock(mutex_);
    if (active_ && pausing)
      active_->pause();
    else if (active_)
      active_->resume();
  }
  controls_.set_pause_caption(pausing ? run_caption::kResume : run_caption::kPause);
}

void GenerationRunner::stop_generation() {
  std::lock_guard order(controls_order_);
  {
    std::lock_guard lock(mutex_);
    // A run whose last worker is writing the file has nothing left to stop.
    if (!active_ || finishing_)
      return;
    active_->stop();
    active_.reset();
  }
  controls_.set_idle();
}

bool GenerationRunner::pause_for_call_limit(GenerationRun& run, std::chrono::seconds wait) {
  if (run.pause_until(std::chrono::steady_clock::now() + wait)) {
    const std::string notice = call_limit_notice(local_time_after(clock_.now_local(), wait));
    log("  " + notice + "\r\n");
    std::lock_guard order(controls_order_);
    bool current = false;
    {
      std::lock_guard lock(mutex_);
      current = active_.get() == &run && !finishing_;
    }
    if (current)
      controls_.set_pause_state(run_caption::kResume, notice);
  }
  return run.pass_gate();
}

void GenerationRunner::call_limit_over(GenerationRun& run) {
  log(std::string(kCallLimitOver));
  std::lock_guard order(controls_order_);
  {
    std::lock_guard lock(mutex_);
    if (active_.get() != &run)
      return;
  }
  controls_.set_pause_caption(run_caption::kPause);
}

bool GenerationRunner::running() const {
  std::lock_guard lock(mutex_);
  return active_ != nullptr;
}

std::shared_ptr<const GenerationRun> GenerationRunner::last_run() const {
  std::lock_guard lock(mutex_);
  return last_run_;
}

bool GenerationRunner::wait_until_ended(std::chrono::milliseconds deadline) {
  std::vector<WorkerThread> threads;
  {
    std::unique_lock lock(mutex_);
    if (!workers_ended_.wait_for(lock, deadline, [this] { return live_workers_ == 0; }))
      return false;
    threads.swap(threads_);
  }
  for (WorkerThread& worker : threads)
    worker.thread.join();
  return true;
}

void GenerationRunner::wait_until_ended() {
  std::vector<WorkerThread> threads;
  {
    std::unique_lock lock(mutex_);
    workers_ended_.wait(lock, [this] { return live_workers_ == 0; });
    threads.swap(threads_);
  }
  for (WorkerThread& worker : threads)
    worker.thread.join();
}

void GenerationRunner::worker_ended(const std::shared_ptr<bool>& ended) {
  std::lock_guard lock(mutex_);
  *ended = true;
  --live_workers_;
  workers_ended_.notify_all();
}

std::vector<GenerationRunner::WorkerThread> GenerationRunner::take_ended_threads() {
  std::vector<WorkerThread> ended;
  std::vector<WorkerThread> still_running;
  for (WorkerThread& worker : threads_)
    (*worker.ended ? ended : still_running).push_back(std::move(worker));
  threads_.swap(still_running);
  return ended;
}

void GenerationRunner::generation_worker(const std::shared_ptr<GenerationRun>& run,
                                         int worker_number) {
  GenerationRun* const r = run.get();
  RunEnvironment env{state_,
                     clock_,
                     settings_.api_gateway_host,
                     run->total(),
                     run->cancel_flag(),
                     [r] { return r->pass_gate(); },
                     settings_.fetch};
  env.wait_out_call_limit = [this, r](std::chrono::seconds wait) {
    return pause_for_call_limit(*r, wait);
  };
  const int ring_size = static_cast<int>(state_.credentials().size());
  const int total = run->total();

  WorkerContext w;
  w.worker_number = worker_number;
  if (!settings_.one_at_a_time)
    w.session = std::make_unique<TransferSession>();
  while (true) {
    // A stopped run's worker leaves here without counting itself as finished,
    // so a stopped run never reaches finish_run.
    if (!run->pass_gate())
      return;
    const int item = run->claim();
    if (item == 0)
      break;
    w.item_number = item;
    // Each worker walks the ring on its own: entry 1 for its first item, 2 for
    // its second, wrapping after the last.
    w.credential_index = next_credential_index(w.credential_index, ring_size);

    const ItemRow& list_row_now = run->item(item);
    w.row = OfferRow{};
    w.row.offer_id = list_row_now.offer_id;
    log("线程：" + std::to_string(worker_number) + "  开始下载 第：" + item_position(item, total) +
        " 个宝贝:" + list_row_now.title + "\r\n");

    const OfferAnswer answer = fetch_offer(w, env);
    if (answer == OfferAnswer::Stopped)
      return;
    if (answer == OfferAnswer::NoAnswer) {
      // Nothing came back even after the retries: the item fails here, named,
      // without the lines of an item that was read.
      log("线程：" + std::to_string(worker_number) + "  第：" + item_position(item, total) +
          " 个宝贝 下载失败！接口无应答 宝贝ID：" + w.row.offer_id + "\r\n");
      run->record_failed_item(item, list_row_now);
      if (RunJournal* journal = run->journal())
        journal->item_finished(FinishedItem{item, list_row_now, false, {}, {}, std::nullopt});
      run->count_item_done();
      continue;
    }
    // Read before the mapping walks (and consumes) the answer; only a run
    // that keeps its items has a use for it.
    std::optional<OfferSnapshot> snapshot =
        run->journal() ? read_offer_snapshot(w.xml) : std::nullopt;
    const ListingRules* rules = run->rules();
    map_offer_fields(w, run->package_type(), env, rules ? rules->prices : PriceRules{});
    if (run->stopped())
      return;

    // Description and main pictures of the item
    ItemContext item_context{state_,
                             clock_,
                             worker_number,
                             item,
                             total,
                             w.row.title,
                             w.row.offer_id,
                             run->picture_folder(),
                             run->package_type(),
                             run->cancel_flag(),
                             [r] { return r->pass_gate(); }};
    item_context.fetch = settings_.fetch;
    std::vector<std::string> picture_files;
    item_context.written_files = &picture_files;
    // Every picture of the item is fetched at once, then the steps below use
    // the results in their own order.
    PicturePrefetch prefetched;
    if (w.session) {
      item_context.session = w.session.get();
      item_context.prefetched = &prefetched;
      item_context.paused = [r] { return r->paused(); };
      if (!prefetch_item_pictures(w.xml, item_context, w.picture_matcher, w.cjk_matcher))
        return;
    }
    w.row.description = process_description(w.xml, item_context, w.picture_matcher, w.cjk_matcher);
    if (run->stopped())
      return;
    w.row.pictures = download_main_pictures(w.xml, item_context);
    if (run->stopped())
      return;

    if (!w.row.title.empty()) {
      // The title rules come last: the pictures' names and folders took the
      // offer's own title. A title the rules leave empty is still written, so
      // that the check names it.
      if (rules) {
        RuledTitle ruled = apply_title_rules(w.row.title, rules->titles);
        if (ruled.cut)
          log("线程：" + std::to_string(worker_number) + "  第：" + item_position(item, total) +
              " 个宝贝 标题超过" + std::to_string(rules->titles.max_gbk_bytes) +
              "字节，已截断为：" + ruled.title + " 宝贝ID：" + w.row.offer_id + "\r\n");
        w.row.title = std::move(ruled.title);
      }
      // Laid out once: the count of the characters GBK lacks reads the row itself.
      std::string row = package_row(w.row, run->package_type());
      if (const size_t lacking = package_row_gbk_replacements(row, run->package_type()))
        log("线程：" + std::to_string(worker_number) + "  第：" + item_position(item, total) +
            " 个宝贝 有 " + std::to_string(lacking) + " 个字符GBK中没有，数据包中已写为？\r\n");
      run->rows().put(item, row);
      run->count_success();
      if (RunJournal* journal = run->journal())
        journal->item_finished(FinishedItem{item, list_row_now, true, std::move(row),
                                            std::move(picture_files), std::move(snapshot)});
    } else {
      run->record_failed_item(item, list_row_now);
      if (RunJournal* journal = run->journal())
        journal->item_finished(FinishedItem{item, list_row_now, false, {}, {}, std::nullopt});
    }
    run->count_item_done();
    log(" 线程：" + std::to_string(worker_number) + " 第：" + item_position(item, total) +
        " 个宝贝 下载完成！\r\n");
  }
  if (run->count_finished_worker())
    finish_run(*run, w);
}

void GenerationRunner::finish_run(GenerationRun& run, const WorkerContext& worker) {
  {
    std::lock_guard lock(mutex_);
    if (run.stopped() || active_.get() != &run)
      return;
    finishing_ = true;
  }
  const RunReport report{run.total(), run.succeeded(), run.total() - run.succeeded()};
  log(" 线程：" + std::to_string(worker.worker_number) + " 第：" +
      item_position(worker.item_number, run.total()) + " 个宝贝 下载完成！成功： " +
      std::to_string(report.succeeded) + " 失败：" + std::to_string(report.failed) +
      " 正在写文件...\r\n");
  write_package(run);
  write_failed_list(run);
  check_package(run);
  if (RunJournal* journal = run.journal())
    journal->run_finished(run.package_path(), report);

  ReportObserver observer;
  {
    std::lock_guard lock(mutex_);
    observer = report_observer_;
  }
  if (observer)
    observer(report);

  std::lock_guard order(controls_order_);
  {
    std::lock_guard lock(mutex_);
    active_.reset();
    finishing_ = false;
  }
  controls_.set_idle();
}

void GenerationRunner::write_package(GenerationRun& run) {
  const std::string path = state_.save_path();
  std::string error;
  if (write_package_file(run.rows(), path, run.package_type(), &error)) {
    run.set_package_destination(GenerationRun::PackageDestination::SavePath, path);
    log(" 文件写成功！\r\n");
    return;
  }
  // The rows must not be lost: they go to a file of their own in the home folder.
  log(" 文件写失败：" + path + "（" + error + "）\r\n");
  const std::string fallback = settings_.home_folder + "/package-" +
                               epoch_time_text(EpochUnit::Milliseconds, clock_) + ".csv";
  std::string fallback_error = "no home folder";
  bool saved = false;
  if (!settings_.home_folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(settings_.home_folder, ignored);
    saved = write_package_file(run.rows(), fallback, run.package_type(), &fallback_error);
  }
  if (saved) {
    run.set_package_destination(GenerationRun::PackageDestination::Fallback, fallback);
    log(" 数据包已另存到：" + fallback + "\r\n");
  } else {
    log(" 数据包无法另存到：" + fallback + "（" + fallback_error + "）\r\n");
  }
}

void GenerationRunner::check_package(GenerationRun& run) {
  const ListingRules* rules = run.rules();
  const std::string package = run.package_path();
  if (!rules || !rules->check_after_run || package.empty())
    return;
  CheckOptions options;
  options.limits = rules->limits;
  options.desc_pictures_downloaded = state_.download_desc_pictures();
  CheckOutcome outcome = check_package_and_report(package, options);
  if (!outcome.checked)
    log(" 数据包检查失败：" + outcome.error + "\r\n");
  else if (outcome.report_path.empty())
    log(" 数据包检查：" + std::to_string(outcome.check.problems.size()) + " 个问题，报告写失败（" +
        outcome.error + "）\r\n");
  else
    log(" 数据包检查：" + std::to_string(outcome.check.problems.size()) + " 个问题，报告：" +
        outcome.report_path + "\r\n");
  run.set_check(std::move(outcome));
}

void GenerationRunner::write_failed_list(GenerationRun& run) {
  const std::vector<ItemRow> failed = run.failed_items();
  const std::string package = run.package_path();
  const std::string path = package.empty() ? std::string() : failed_list_path_for(package);
  // A failed-items list of an earlier run of the same package names items
  // this run has dealt with: it goes, so that nobody retries a stale list.
  for (const std::string& save_path : {state_.save_path(), package}) {
    if (save_path.empty())
      continue;
    const std::string stale = failed_list_path_for(save_path);
    if (!failed.empty() && stale == path)
      continue; // about to be written anew
    std::error_code ec;
    if (std::filesystem::is_regular_file(stale, ec) && std::filesystem::remove(stale, ec))
      log(" 已删除上次的失败宝贝列表：" + stale + "\r\n");
  }
  if (failed.empty() || package.empty())
    return;
  for (const std::string& note : gbk_replacement_notes(failed))
    log(note);
  std::string error;
  if (!write_list_file(path, failed, &error)) {
    log(" 失败宝贝列表写失败：" + path + "（" + error + "）\r\n");
    return;
  }
  run.set_failed_list_path(path);
  log(" 失败宝贝列表已写入：" + path + "（" + std::to_string(failed.size()) + " 个宝贝）\r\n");
}

} // namespace kestrani
