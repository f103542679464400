#include "shell/ui/collection_page.h"

#include "collection/address_intake.h"
#include "collection/list_file.h"
#include "collection/list_operations.h"
#include "shell/ui/address_line_edit.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/operation_log_view.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/window_text.h"

#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace kestrani::ui {
namespace {

namespace text = window_text;

// A caption box in front of an edit box ("商品地址：", "保存路径：").
QLabel* add_caption_box(QWidget* parent, const char* box_name, const char* label_name,
                        QRect geometry, std::string_view caption) {
  auto* box = place<QFrame>(parent, box_name, geometry);
  box->setStyleSheet(QString("QFrame#%1 { border: 1px solid #b9c7e6; border-radius: 3px;"
                             " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                             " stop:0 #ffffff, stop:1 #e4ebf8); }")
                         .arg(box_name));
  auto* label =
      place<QLabel>(box, label_name, QRect(0, 0, geometry.width(), geometry.height()), caption);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet("color: #1d3f8f; font-weight: bold; background: transparent;");
  return label;
}

} // namespace

CollectionPage::CollectionPage(Session& session, WindowModel& model, const WindowServices& services,
                               QWidget* parent)
    : QWidget(parent), session_(session), model_(model), services_(services) {
  setObjectName("采集");
  address_label_ =
      add_caption_box(this, "图片框2", "透明标签1", QRect(7, 2, 116, 30), model_.address_label());
  address_box_ = place<AddressLineEdit>(this, "编辑框1", QRect(122, 2, 448, 30));
  address_box_->on_left_press = [this] {
    model_.address_box().on_mouse_press();
    show_address();
  };
  address_box_->on_focus_lost = [this] {
    model_.address_box().on_focus_lost();
    show_address();
  };
  connect(address_box_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { model_.address_box().set_text(utf8(typed)); });
  connect(address_box_, &QLineEdit::returnPressed, this, &CollectionPage::add_to_list);
  auto* add_button =
      place<QPushButton>(this, "添加到列表", QRect(577, 2, 76, 30), text::kAddToList);
  connect(add_button, &QPushButton::clicked, this, &CollectionPage::add_to_list);

  add_caption_box(this, "画板1", "透明标签5", QRect(7, 37, 116, 30), text::kSavePathLabel);
  save_path_ = place<QLineEdit>(this, "编辑框3", QRect(122, 37, 449, 30));
  // While typing the save path follows the box; once the box is left (and
  // before a run) the typed path is taken as "更改" takes a chosen one.
  connect(save_path_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    typed_save_path_pending_ = true;
    session_.state().set_save_path(utf8(typed));
  });
  connect(save_path_, &QLineEdit::editingFinished, this, &CollectionPage::take_typed_save_path);
  auto* change =
      place<QPushButton>(this, "添加到列表2", QRect(578, 37, 76, 30), text::kChangeSavePath);
  connect(change, &QPushButton::clicked, this, &CollectionPage::choose_save_path);

  build_list_panel();

  auto* log_tabs = place<QTabWidget>(this, "选择夹1", QRect(7, 326, 688, 136));
  log_view_ = new OperationLogView(session_.state(), &session_.log_file(), services_.file_dialogs,
                                   services_.messages);
  log_tabs->addTab(log_view_, qs(text::kLogTab));

  // The buttons show the run controls' state as it stands when the change is
  // shown: at once for a click here, queued for the run's last worker, which
  // sets them back from its own thread. A queued change that arrives late
  // shows the current state, never an older one.
  run_controls_subscription_ = session_.run_controls().subscribe([this](const RunControlState& s) {
    if (QThread::currentThread() == thread())
      show_run_controls(s); // called under the controls' lock: no asking back
    else
      QMetaObject::invokeMethod(
          this, [this] { show_run_controls(session_.run_controls().state()); },
          Qt::QueuedConnection);
  });
  show_run_controls(session_.run_controls().state());
  show_address();

  // Crawls run beside the window: their progress goes to the status bar, and
  // the stop button stops them.
  auto* crawl_watch = new QTimer(this);
  crawl_watch->setInterval(250);
  connect(crawl_watch, &QTimer::timeout, this, &CollectionPage::show_crawl_progress);
  crawl_watch->start();
}

void CollectionPage::show_crawl_progress() {
  const CrawlProgress progress = session_.crawls().progress();
  const bool running = progress.crawls > 0;
  if (running)
    emit statusMessage(qs(crawl_progress_text(progress)));
  else if (crawls_shown_)
    emit statusMessage(qs("采集结束，列表中共 " + session_.state().row_count_label() + " 个宝贝"));
  if (running != crawls_shown_) {
    crawls_shown_ = running;
    show_run_controls(session_.run_controls().state());
  }
}

CollectionPage::~CollectionPage() {
  session_.run_controls().unsubscribe(run_controls_subscription_);
  for (QThread* intake : intakes_)
    intake->wait();
}

void CollectionPage::build_list_panel() {
  auto* panel = place<QFrame>(this, "图片框1", QRect(7, 73, 687, 248));
  list_view_ = place<QTreeView>(panel, "超级列表框1", QRect(0, 0, 589, 248));
  item_model_ =
      new ItemListModel(session_.state(), list_view_, [this](const std::string& offer_id) {
        return session_.generated_text(offer_id);
      });
  list_view_->setModel(item_model_);
  list_view_->setRootIsDecorated(false);
  list_view_->setUniformRowHeights(true);
  list_view_->setAlternatingRowColors(true);
  list_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  const int widths[] = {300, 70, 100, 100};
  for (int column = 0; column < 4; ++column)
    list_view_->header()->resizeSection(column, widths[column]);
  connect(list_view_, &QWidget::customContextMenuRequested, this, &CollectionPage::show_list_menu);

  const struct {
    const char* name;
    std::string_view caption;
    void (CollectionPage::*handler)();
    int gap_before;
  } buttons[] = {{"按钮6", "删除", &CollectionPage::delete_selected, 0},
                 {"按钮7", "清空", &CollectionPage::clear, 0},
                 {"添加到列表1", "导入列表", &CollectionPage::import_list, 0},
                 {"按钮8", "导出列表", &CollectionPage::export_list, 0},
                 {"开始", run_caption::kStart, &CollectionPage::start_run, 12},
                 {"暂停按钮", run_caption::kPause, &CollectionPage::toggle_pause, 0},
                 {"停止按钮", run_caption::kStop, &CollectionPage::stop_run, 0}};
  int y = 0;
  for (const auto& button : buttons) {
    y += button.gap_before;
    auto* widget = place<QPushButton>(panel, button.name, QRect(597, y, 90, 26), button.caption);
    connect(widget, &QPushButton::clicked, this, button.handler);
    y += 30;
  }
  start_ = panel->findChild<QPushButton*>("开始");
  pause_ = panel->findChild<QPushButton*>("暂停按钮");
  stop_ = panel->findChild<QPushButton*>("停止按钮");
  // The report used to be opened through this hidden button; it stays, unseen.
  place<QPushButton>(panel, "pms", QRect(0, 0, 16, 48))->setVisible(false);

  place<QLabel>(panel, "透明标签2", QRect(597, 226, 50, 20), "宝贝数：");
  row_count_ = place<QLabel>(panel, "透明标签4", QRect(647, 226, 40, 20));
  row_count_->setStyleSheet("color: #d35400; font-weight: bold;");
  row_count_->setText(QString::number(item_model_->rowCount()));
  connect(item_model_, &ItemListModel::rowCountChanged, row_count_,
          [this](int rows) { row_count_->setText(QString::number(rows)); });
}

void CollectionPage::show_address() {
  address_label_->setText(qs(model_.address_label()));
  const QString shown = qs(model_.address_box().text());
  if (address_box_->text() != shown)
    address_box_->setText(shown);
  // A prompt reads as a hint, what the user typed as text.
  address_box_->setStyleSheet(is_address_prompt(model_.address_box().text()) ? "color: #8a94a6;"
                                                                             : "");
}

void CollectionPage::show_save_path() {
  save_path_->setText(qs(session_.state().save_path()));
}

int CollectionPage::intakes_running() const {
  return static_cast<int>(std::count_if(intakes_.begin(), intakes_.end(),
                                        [](QThread* intake) { return intake->isRunning(); }));
}

void CollectionPage::add_to_list() {
  // Intake fetches the address first, which may take long: it runs on a
  // thread of its own with the text and mode of this moment.
  std::string box = model_.address_box().text();
  std::string mode = session_.state().collection_mode();
  QThread* intake = QThread::create([this, box = std::move(box), mode = std::move(mode)] {
    const IntakeResult result = kestrani::add_to_list(box, mode, session_.crawls());
    // A rejected address is also said where the eye is; the box keeps its text.
    if (result.outcome == IntakeOutcome::Rejected && !result.reason.empty())
      QMetaObject::invokeMethod(
          this, [this, reason = qs(result.reason)] { emit statusMessage(reason); },
          Qt::QueuedConnection);
  });
  intakes_.push_back(intake);
  connect(intake, &QThread::finished, this, [this, intake] {
    intakes_.erase(std::remove(intakes_.begin(), intakes_.end(), intake), intakes_.end());
    intake->wait();
    intake->deleteLater();
  });
  intake->start();
}

void CollectionPage::choose_save_path() {
  const std::optional<std::string> chosen = services_.file_dialogs.choose_file_to_save(
      text::kSaveDialogFilter, text::kSaveDialogExtension);
  if (!chosen)
    return;
  apply_chosen_save_path(session_.state(), *chosen, services_.messages);
  show_save_path();
}

std::vector<size_t> CollectionPage::selected_rows() const {
  // Straight from the selection's ranges: a select-all of many rows is one
  // range, and no index is made per row.
  std::vector<size_t> rows;
  for (const QItemSelectionRange& range : list_view_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row)
      rows.push_back(static_cast<size_t>(row));
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void CollectionPage::delete_selected() {
  delete_selected_rows(session_.state(), selected_rows());
}

void CollectionPage::clear() {
  ask_and_clear_list(session_.state(), services_.messages);
}

void CollectionPage::import_list() {
  kestrani::import_list(session_.state(), services_.file_dialogs, services_.messages);
}

void CollectionPage::export_list() {
  kestrani::export_list(session_.state(), services_.file_dialogs, services_.messages);
}

void CollectionPage::take_typed_save_path() {
  if (!typed_save_path_pending_)
    return;
  typed_save_path_pending_ = false;
  apply_typed_save_path(session_.state(), utf8(save_path_->text()), services_.messages);
  show_save_path();
}

void CollectionPage::start_run() {
  take_typed_save_path();
  // A run of this package cut short earlier may go on instead of starting anew.
  if (const auto unfinished = session_.unfinished_run(session_.state().save_path())) {
    if (services_.messages.ask_yes_no(Session::resume_question(*unfinished), "提示")) {
      session_.resume_run(*unfinished);
      return;
    }
  }
  session_.runner().start_generation();
}
void CollectionPage::toggle_pause() {
  session_.runner().toggle_pause();
}
void CollectionPage::stop_run() {
  session_.runner().stop_generation();
  if (session_.crawls().stop_running().crawls > 0)
    show_crawl_progress();
}

void CollectionPage::show_run_controls(const RunControlState& state) {
  start_->setEnabled(state.start_enabled);
  pause_->setEnabled(state.pause_enabled);
  stop_->setEnabled(state.stop_enabled || crawls_shown_);
  pause_->setText(qs(state.pause_caption));
}

std::unique_ptr<QMenu> CollectionPage::build_list_menu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName("列表菜单");
  for (const ListMenuItem& item : kListMenu) {
    if (item.text == "-") {
      menu->addSeparator();
      continue;
    }
    const ListMenuAction action = item.action;
    menu->addAction(qs(item.text), this, [this, action] {
      const QModelIndex current = list_view_->currentIndex();
      const ListMenuTarget target{
          .state = session_.state(),
          .desktop = services_.desktop,
          .messages = services_.messages,
          .home_folder = session_.home_folder(),
          .current_row = current.isValid() ? std::optional<size_t>(current.row()) : std::nullopt,
          .selected_rows = selected_rows()};
      run_list_menu_action(action, target);
    });
  }
  return menu;
}

void CollectionPage::show_list_menu(const QPoint& at) {
  build_list_menu()->exec(list_view_->viewport()->mapToGlobal(at));
}

} // namespace kestrani::ui
