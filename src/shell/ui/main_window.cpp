#include "shell/ui/main_window.h"

#include "shell/ui/address_line_edit.h"
#include "shell/ui/navigation_bar_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/resources.h"
#include "shell/ui/settings_page_widget.h"
#include "shell/window_text.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace kestrani::ui {
namespace {

namespace text = window_text;

// The client area: the designed 703 × 625 window less its caption and borders.
constexpr QSize kClientSize(697, 595);
constexpr int kInitialPagesHeight = 469;
constexpr int kStartupPagesHeight = 466;

const char* banner_file(Banner banner) {
  switch (banner) {
  case Banner::Start:
    return ":/images/banner_start.png";
  case Banner::Single:
    return ":/images/banner_single.png";
  case Banner::List:
    return ":/images/banner_list.png";
  case Banner::Shop:
    return ":/images/banner_shop.png";
  case Banner::Settings:
    return ":/images/banner_settings.png";
  case Banner::Help:
    return ":/images/banner_help.png";
  }
  return "";
}

template <typename Widget>
Widget* add(QWidget* parent, const char* name, QRect geometry, std::string_view caption = {}) {
  auto* widget = new Widget(parent);
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  if constexpr (requires { widget->setText(QString()); })
    widget->setText(qs(caption));
  return widget;
}

// A caption box in front of an edit box ("商品地址：", "保存路径：").
QLabel* add_caption_box(QWidget* parent, const char* box_name, const char* label_name,
                        QRect geometry, std::string_view caption) {
  auto* box = add<QFrame>(parent, box_name, geometry);
  box->setStyleSheet(QString("QFrame#%1 { border: 1px solid #b9c7e6; border-radius: 3px;"
                             " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                             " stop:0 #ffffff, stop:1 #e4ebf8); }")
                         .arg(box_name));
  auto* label =
      add<QLabel>(box, label_name, QRect(0, 0, geometry.width(), geometry.height()), caption);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet("color: #1d3f8f; font-weight: bold; background: transparent;");
  return label;
}

} // namespace

MainWindow::MainWindow(Session& session, WindowServices services, QWidget* parent)
    : QWidget(parent), session_(session), services_(services), model_(session.state()),
      settings_(session.state()) {
  register_resources();
  setObjectName("主窗口");
  setWindowTitle(qs(text::kMainCaption));
  setWindowIcon(QIcon(":/images/app_icon_256.png"));
  setFixedSize(kClientSize.width(), kClientSize.height() + 43); // the designed 668 at first

  navigation_bar_ = new NavigationBarWidget(model_.navigation_bar(), this);
  navigation_bar_->setObjectName("透明标签3");
  navigation_bar_->setGeometry(0, 0, 736, 64);
  connect(navigation_bar_, &NavigationBarWidget::itemChosen, this, &MainWindow::navigate);

  auto* rule = add<QFrame>(this, "画板3", QRect(0, 64, 755, 2));
  rule->setStyleSheet("background: #0e2f7a;");
  build_banner();

  pages_ = add<QTabWidget>(this, "高级选择夹1", QRect(-3, 107, 702, kInitialPagesHeight));
  pages_->setDocumentMode(true);
  pages_->addTab(build_start_page(), qs(text::kPageNames[0]));
  pages_->addTab(build_collection_page(), qs(text::kPageNames[1]));
  settings_widget_ =
      new SettingsPageWidget(settings_, session_.options_file(), services_.messages, nullptr);
  auto* settings_page = new QWidget;
  settings_page->setObjectName("配置");
  settings_widget_->setParent(settings_page);
  settings_widget_->setGeometry(7, 5, 687, 457);
  pages_->addTab(settings_page, qs(text::kPageNames[2]));
  pages_->addTab(build_help_page(), qs(text::kPageNames[3]));

  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName("状态条1");
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setGeometry(0, height() - 20, width(), 20);

  show_navigation();
}

MainWindow::~MainWindow() = default;

void MainWindow::build_banner() {
  banner_ = add<QLabel>(this, "画板8", QRect(-1, 65, 704, 38));
  banner_->setStyleSheet("background: #eef3fb;");
  mode_description_ = add<QLabel>(banner_, "透明标签14", QRect(160, 10, 528, 24));
  mode_description_->setStyleSheet("color: #163b8c; background: transparent;");
  mode_description_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QWidget* MainWindow::build_start_page() {
  auto* page = new QWidget;
  page->setObjectName("开始");
  auto* introduction = add<QTextEdit>(page, "编辑框7", QRect(18, 21, 288, 240));
  introduction->setPlainText(qs(text::kIntroduction).replace("\r\n", "\n"));
  introduction->setReadOnly(true);

  auto* news = add<QTextBrowser>(page, "超文本浏览框1", QRect(312, 21, 384, 240));
  news->setOpenExternalLinks(true);
  news->setSource(QUrl("qrc:/pages/news.html"));

  auto* line = add<QFrame>(page, "外形框1", QRect(15, 384, 672, 2));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* contact = add<QTextEdit>(page, "编辑框8", QRect(27, 401, 656, 48));
  contact->setReadOnly(true);
  contact->setFrameShape(QFrame::NoFrame);
  contact->setStyleSheet("background: transparent; color: #444;");
  contact->setPlainText(QString("在线客服：%1\n客服与帮助地址：%2")
                            .arg(QString(30, QChar(' ')))
                            .arg(qs(session_.endpoints().support_contact_address)));

  contact_button_ = add<QToolButton>(page, "动画框1", QRect(219, 397, 90, 22));
  contact_button_->setAutoRaise(true);
  contact_button_->setIconSize(QSize(90, 22));
  contact_button_->setCursor(Qt::PointingHandCursor);
  contact_button_->setStyleSheet("QToolButton { border: none; padding: 0; }");
  connect(contact_button_, &QToolButton::clicked, this,
          [this] { services_.desktop.open_address(session_.endpoints().support_contact_address); });
  return page;
}

QWidget* MainWindow::build_collection_page() {
  auto* page = new QWidget;
  page->setObjectName("采集");
  address_label_ =
      add_caption_box(page, "图片框2", "透明标签1", QRect(7, 2, 116, 30), model_.address_label());
  address_box_ = add<AddressLineEdit>(page, "编辑框1", QRect(122, 2, 448, 30));
  address_box_->on_left_press = [this] {
    model_.address_box().on_mouse_press();
    show_address_box();
  };
  address_box_->on_focus_lost = [this] {
    model_.address_box().on_focus_lost();
    show_address_box();
  };
  connect(address_box_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { model_.address_box().set_text(utf8(typed)); });
  add<QPushButton>(page, "添加到列表", QRect(577, 2, 76, 30), text::kAddToList);

  add_caption_box(page, "画板1", "透明标签5", QRect(7, 37, 116, 30), text::kSavePathLabel);
  save_path_ = add<QLineEdit>(page, "编辑框3", QRect(122, 37, 449, 30));
  // Typing changes the save path only; the folder and base name stay.
  connect(save_path_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { session_.state().set_save_path(utf8(typed)); });
  auto* change =
      add<QPushButton>(page, "添加到列表2", QRect(578, 37, 76, 30), text::kChangeSavePath);
  connect(change, &QPushButton::clicked, this, &MainWindow::choose_save_path);

  auto* list_box = add<QFrame>(page, "图片框1", QRect(7, 73, 687, 248));
  auto* list = add<QTreeWidget>(list_box, "超级列表框1", QRect(0, 0, 589, 248));
  list->setHeaderLabels({"名称", "价格", "宝贝地址", "ID"});
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setAlternatingRowColors(true);
  const int widths[] = {300, 70, 100, 100};
  for (int column = 0; column < 4; ++column)
    list->header()->resizeSection(column, widths[column]);
  const struct {
    const char* name;
    std::string_view caption;
  } buttons[] = {{"按钮6", "删除"},     {"按钮7", "清空"},      {"添加到列表1", "导入列表"},
                 {"按钮8", "导出列表"}, {"开始", "生成数据包"}, {"暂停按钮", "暂停"},
                 {"停止按钮", "停止"}};
  int y = 0;
  for (const auto& button : buttons) {
    if (std::string_view(button.name) == "开始")
      y += 12; // the run buttons stand apart from the list buttons
    auto* widget = add<QPushButton>(list_box, button.name, QRect(597, y, 90, 26), button.caption);
    widget->setEnabled(std::string_view(button.name) != "暂停按钮" &&
                       std::string_view(button.name) != "停止按钮");
    y += 30;
  }
  auto* hidden = add<QPushButton>(list_box, "pms", QRect(0, 0, 1, 1));
  hidden->setVisible(false);
  add<QLabel>(list_box, "透明标签2", QRect(597, 226, 50, 20), "宝贝数：");
  auto* count = add<QLabel>(list_box, "透明标签4", QRect(647, 226, 40, 20), "0");
  count->setStyleSheet("color: #d35400; font-weight: bold;");

  auto* log_tabs = add<QTabWidget>(page, "选择夹1", QRect(7, 326, 688, 136));
  auto* log = new QPlainTextEdit;
  log->setObjectName("编辑框2");
  log->setReadOnly(true);
  log_tabs->addTab(log, qs(text::kLogTab));
  return page;
}

QWidget* MainWindow::build_help_page() {
  auto* page = new QWidget;
  page->setObjectName("帮助");
  auto* toolbar = add<QToolBar>(page, "工具条3", QRect(3, 1, 703, 28));
  auto* title = new QLabel("  使用帮助");
  title->setStyleSheet("color: #1d3f8f; font-weight: bold;");
  toolbar->addWidget(title);
  help_browser_ = add<QTextBrowser>(page, "超文本浏览框2", QRect(1, 28, 700, 361));
  help_browser_->setOpenExternalLinks(true);
  help_browser_->setSource(QUrl("qrc:/pages/help.html"));
  return page;
}

void MainWindow::set_help_browser_height(int height) {
  QRect geometry = help_browser_->geometry();
  geometry.setHeight(height);
  help_browser_->setGeometry(geometry);
}

void MainWindow::set_startup_size() {
  setFixedSize(kClientSize);
  QRect geometry = pages_->geometry();
  geometry.setHeight(kStartupPagesHeight);
  pages_->setGeometry(geometry);
  status_bar_->setGeometry(0, height() - 20, width(), 20);
}

void MainWindow::hide_page_tabs() {
  pages_->tabBar()->hide();
}

void MainWindow::show_start_banner() {
  banner_->setPixmap(QPixmap(banner_file(Banner::Start)));
  contact_button_->setIcon(QIcon(":/images/contact_button.png"));
}

void MainWindow::show_save_path() {
  save_path_->setText(qs(session_.state().save_path()));
}

void MainWindow::refresh_settings() {
  settings_widget_->refresh();
}

void MainWindow::navigate(int item) {
  const bool exit = model_.on_navigate(item);
  show_navigation();
  if (exit)
    emit exitRequested();
}

void MainWindow::show_navigation() {
  if (!banner_->pixmap().isNull() || model_.banner() != Banner::Start)
    banner_->setPixmap(QPixmap(banner_file(model_.banner())));
  mode_description_->setText(qs(model_.mode_description()));
  address_label_->setText(qs(model_.address_label()));
  pages_->setCurrentIndex(model_.page());
  show_address_box();
  navigation_bar_->update();
}

void MainWindow::show_address_box() {
  const QString shown = qs(model_.address_box().text());
  if (address_box_->text() != shown)
    address_box_->setText(shown);
  // A prompt reads as a hint, what the user typed as text.
  address_box_->setStyleSheet(is_address_prompt(model_.address_box().text()) ? "color: #8a94a6;"
                                                                             : "");
}

void MainWindow::choose_save_path() {
  const std::optional<std::string> chosen = services_.file_dialogs.choose_file_to_save(
      text::kSaveDialogFilter, text::kSaveDialogExtension);
  if (!chosen)
    return;
  apply_chosen_save_path(session_.state(), *chosen, services_.messages);
  show_save_path();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (close_hides_)
    hide();
  else
    showMinimized();
}

} // namespace kestrani::ui
