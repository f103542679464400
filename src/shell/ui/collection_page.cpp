#include "shell/ui/collection_page.h"
#include "core/worker_priority.h"

#include "collection/address_intake.h"
#include "collection/list_file.h"
#include "collection/list_operations.h"
#include "shell/ui/address_line_edit.h"
#include "shell/ui/engine_bridge.h"
#include "shell/ui/item_filter_proxy.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/operation_log_view.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/window_text.h"
#include "ui_collection_page.h"

#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>

#include <algorithm>

namespace kestrani::ui {
namespace {

namespace text = window_text;

// A caption box in front of an edit box ("商品地址：", "保存路径：").
QLabel* style_caption_box(QWidget* page, const char* box_name, const char* label_name) {
  part<QFrame>(page, box_name)
      ->setStyleSheet(QString("QFrame#%1 { border: 1px solid #b9c7e6; border-radius: 3px;"
                              " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                              " stop:0 #ffffff, stop:1 #e4ebf8); }")
                          .arg(box_name));
  auto* label = part<QLabel>(page, label_name);
  label->setStyleSheet("color: #1d3f8f; font-weight: bold; background: transparent;");
  return label;
}

// The widths of the list's columns at the designed size; past it the title
// takes half of the extra room, the address a quarter, and the last column
// (已生成) fills what is left.
constexpr int kColumnWidths[] = {300, 70, 100, 100};
constexpr int kDesignedListWidth = 589; // the view's width at the designed size

// The status bar's line once collecting has ended.
std::string list_count_text(const AppState& state) {
  return "采集结束，列表中共 " + state.row_count_label() + " 个宝贝";
}

} // namespace

CollectionPage::CollectionPage(Session& session, EngineBridge& bridge, WindowModel& model,
                               const WindowServices& services, QWidget* parent)
    : QWidget(parent), session_(session), bridge_(bridge), model_(model), services_(services),
      form_(std::make_unique<Ui::CollectionPage>()) {
  form_->setupUi(this);
  address_label_ = style_caption_box(this, "图片框2", "透明标签1");
  address_box_ = part<AddressLineEdit>(this, "编辑框1");
  address_box_->on_left_press = [this] { model_.address_box().on_mouse_press(); };
  address_box_->on_focus_lost = [this] { model_.address_box().on_focus_lost(); };
  // The box shows the model's text whenever it changes, whoever changed it.
  address_subscription_ = model_.address_box().subscribe([this] { show_address(); });
  connect(address_box_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { model_.address_box().set_text(utf8(typed)); });
  connect(address_box_, &QLineEdit::returnPressed, this, &CollectionPage::add_to_list);
  connect(part<QPushButton>(this, "添加到列表"), &QPushButton::clicked, this,
          &CollectionPage::add_to_list);

  style_caption_box(this, "画板1", "透明标签5");
  save_path_ = part<QLineEdit>(this, "编辑框3");
  // While typing the save path follows the box; once the box is left (and
  // before a run) the typed path is taken as "更改" takes a chosen one.
  connect(save_path_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    typed_save_path_pending_ = true;
    session_.state().set_save_path(utf8(typed));
  });
  connect(save_path_, &QLineEdit::editingFinished, this, &CollectionPage::take_typed_save_path);
  connect(part<QPushButton>(this, "添加到列表2"), &QPushButton::clicked, this,
          &CollectionPage::choose_save_path);

  build_list_panel();

  auto* log_tabs = part<QTabWidget>(this, "选择夹1");
  log_view_ = new OperationLogView(session_.state(), bridge_, &session_.log_file(),
                                   services_.file_dialogs, services_.messages);
  log_tabs->addTab(log_view_, qs(text::kLogTab));

  // The buttons follow the run controls, the stop button the crawls too, and
  // the crawls' progress goes to the status bar: all from the bridge.
  connect(&bridge_, &EngineBridge::runControlsChanged, this, &CollectionPage::show_run_controls);
  connect(&bridge_, &EngineBridge::crawlProgressChanged, this,
          &CollectionPage::show_crawl_progress);
  show_run_controls(bridge_.run_controls());
  show_address();
}

void CollectionPage::show_crawl_progress(const CrawlProgress& progress) {
  if (progress.crawls > 0)
    emit statusMessage(qs(crawl_progress_text(progress)));
  else
    emit statusMessage(qs(list_count_text(session_.state())));
  show_run_controls(bridge_.run_controls());
}

CollectionPage::~CollectionPage() {
  model_.address_box().unsubscribe(address_subscription_);
  for (QThread* intake : intakes_)
    intake->wait();
}

void CollectionPage::build_list_panel() {
  list_view_ = part<QTreeView>(this, "超级列表框1");
  item_model_ = new ItemListModel(bridge_, list_view_, [this](const std::string& offer_id) {
    return session_.generated_text(offer_id);
  });
  list_proxy_ = new ItemFilterProxy(list_view_);
  list_proxy_->setSourceModel(item_model_);
  list_view_->setModel(list_proxy_);
  list_view_->setRootIsDecorated(false);
  list_view_->setUniformRowHeights(true);
  list_view_->setAlternatingRowColors(true);
  list_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Clicking a header sorts by its column; until then the list's own order.
  list_view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  list_view_->setSortingEnabled(true);
  list_view_->viewport()->installEventFilter(this); // the columns follow its width
  fit_columns();
  connect(list_view_, &QWidget::customContextMenuRequested, this, &CollectionPage::show_list_menu);

  find_box_ = part<QLineEdit>(this, "查找框");
  find_box_->setPlaceholderText("查找：宝贝名称或ID（Esc 关闭）");
  find_box_->setClearButtonEnabled(true);
  connect(find_box_, &QLineEdit::textChanged, list_proxy_, &ItemFilterProxy::set_find_text);
  auto* find = new QShortcut(QKeySequence::Find, this, this, &CollectionPage::show_find_box);
  find->setContext(Qt::WidgetWithChildrenShortcut);
  find_box_->installEventFilter(this); // Escape closes it

  const struct {
    const char* name;
    void (CollectionPage::*handler)();
  } buttons[] = {
      {"按钮6", &CollectionPage::delete_selected},   {"按钮7", &CollectionPage::clear},
      {"添加到列表1", &CollectionPage::import_list}, {"按钮8", &CollectionPage::export_list},
      {"开始", &CollectionPage::start_run},          {"暂停按钮", &CollectionPage::toggle_pause},
      {"停止按钮", &CollectionPage::stop_run}};
  for (const auto& button : buttons)
    connect(part<QPushButton>(this, button.name), &QPushButton::clicked, this, button.handler);
  start_ = part<QPushButton>(this, "开始");
  pause_ = part<QPushButton>(this, "暂停按钮");
  stop_ = part<QPushButton>(this, "停止按钮");
  // The report used to be opened through the hidden button pms; it stays, unseen.

  row_count_ = part<QLabel>(this, "透明标签4");
  row_count_->setStyleSheet("color: #d35400; font-weight: bold;");
  row_count_->setText(QString::number(item_model_->rowCount()));
  connect(item_model_, &ItemListModel::rowCountChanged, row_count_,
          [this](int rows) { row_count_->setText(QString::number(rows)); });
}

void CollectionPage::fit_columns() {
  const int extra = std::max(0, list_view_->width() - kDesignedListWidth);
  const int widths[] = {kColumnWidths[0] + extra / 2, kColumnWidths[1],
                        kColumnWidths[2] + extra / 4, kColumnWidths[3]};
  QHeaderView* header = list_view_->header();
  for (int column = 0; column < 4; ++column)
    header->resizeSection(column, widths[column]);
}

void CollectionPage::show_address() {
  address_label_->setText(qs(model_.address_label()));
  const QString shown = qs(model_.address_box().text());
  if (address_box_->text() != shown)
    address_box_->setText(shown);
  // A prompt reads as a hint, what the user typed as text.
  const QString style = is_address_prompt(model_.address_box().text()) ? "color: #8a94a6;" : "";
  if (address_box_->styleSheet() != style)
    address_box_->setStyleSheet(style);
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
    lower_worker_priority();
    const IntakeResult result = kestrani::add_to_list(box, mode, session_.crawls());
    // A rejected address is also said where the eye is; the box keeps its text.
    std::string said;
    if (result.outcome == IntakeOutcome::Rejected)
      said = result.reason;
    // A single offer starts no crawl, whose end would say the new count.
    else if (result.outcome == IntakeOutcome::RowAdded)
      said = list_count_text(session_.state());
    if (!said.empty())
      QMetaObject::invokeMethod(
          this, [this, text = qs(said)] { emit statusMessage(text); }, Qt::QueuedConnection);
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
  // Straight from the selection's ranges (a select-all of many rows is one
  // range), each row of the view mapped to the list's row behind it.
  std::vector<int> rows;
  for (const QItemSelectionRange& range : list_view_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row)
      rows.push_back(row);
  return list_proxy_->source_rows(rows);
}

void CollectionPage::show_find_box() {
  find_box_->show();
  find_box_->setFocus(Qt::ShortcutFocusReason);
  find_box_->selectAll();
}

void CollectionPage::hide_find_box() {
  find_box_->clear();
  find_box_->hide();
  list_view_->setFocus(Qt::OtherFocusReason);
}

bool CollectionPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_view_->viewport() && event->type() == QEvent::Resize)
    fit_columns();
  if (watched == find_box_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    hide_find_box();
    return true;
  }
  return QWidget::eventFilter(watched, event);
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
    bridge_.watch();
}

void CollectionPage::show_run_controls(const RunControlState& state) {
  start_->setEnabled(state.start_enabled);
  pause_->setEnabled(state.pause_enabled);
  stop_->setEnabled(state.stop_enabled || bridge_.crawls_running());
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
      const QModelIndex current = list_proxy_->mapToSource(list_view_->currentIndex());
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
