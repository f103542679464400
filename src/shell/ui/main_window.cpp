#include "shell/ui/main_window.h"

#include "collection/collection_context.h"
#include "collection/list_file.h"
#include "shell/help_page.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/navigation_bar_widget.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/report_window.h"
#include "shell/ui/resources.h"
#include "shell/ui/run_progress_widget.h"
#include "shell/ui/settings_page_widget.h"
#include "shell/window_text.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace kestrani::ui {
namespace {

namespace text = window_text;

// The client area: the designed 703 × 625 window less its caption and borders.
constexpr QSize kClientSize(697, 595);
constexpr int kInitialPagesHeight = 469;
constexpr int kStatusMessageMs = 8000; // how long a note stays in the status bar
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

  auto* rule = place<QFrame>(this, "画板3", QRect(0, 64, 755, 2));
  rule->setStyleSheet("background: #0e2f7a;");
  build_banner();

  pages_ = place<QTabWidget>(this, "高级选择夹1", QRect(-3, 107, 702, kInitialPagesHeight));
  pages_->setDocumentMode(true);
  pages_->addTab(build_start_page(), qs(text::kPageNames[0]));
  collection_page_ = new CollectionPage(session_, model_, services_);
  pages_->addTab(collection_page_, qs(text::kPageNames[1]));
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
  run_progress_ = new RunProgressWidget(session_.runner());
  status_bar_->addPermanentWidget(run_progress_);
  connect(collection_page_, &CollectionPage::statusMessage, status_bar_,
          [this](const QString& text) { status_bar_->showMessage(text); });
  // Offers skipped as already listed are told in the status bar too.
  log_subscription_ = session_.state().subscribe_log([this](const std::string& line) {
    const size_t at = line.find(kDuplicatesSkipped);
    if (at == std::string::npos)
      return;
    QString text = qs(line.substr(at)).trimmed();
    QMetaObject::invokeMethod(
        this, [this, text] { status_bar_->showMessage(text, kStatusMessageMs); },
        Qt::QueuedConnection);
  });

  show_navigation();
}

MainWindow::~MainWindow() {
  session_.state().unsubscribe(log_subscription_);
}

ReportWindow* MainWindow::open_report(const RunReport& report, const ReportPlaces& places) {
  ReportWindow::Actions actions;
  actions.open_folder = [this, places] {
    services_.desktop.open_file(report_folder_to_open(places));
  };
  actions.retry_failed = [this, path = places.failed_list_path] {
    // As an import: asked whether the failed items replace the list or join it.
    import_list_file(session_.state(), path, services_.messages);
  };
  auto* window = new ReportWindow(report, places, std::move(actions), this);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect available = screen->availableGeometry();
    const ReportPosition at = next_report_position(
        {available.left(), available.top(), available.width(), available.height()},
        last_report_at_);
    window->move(at.left, at.top);
    last_report_at_ = at;
  }
  window->show();
  return window;
}

void MainWindow::build_banner() {
  banner_ = place<QLabel>(this, "画板8", QRect(-1, 65, 704, 38));
  banner_->setStyleSheet("background: #eef3fb;");
  mode_description_ = place<QLabel>(banner_, "透明标签14", QRect(160, 10, 528, 24));
  mode_description_->setStyleSheet("color: #163b8c; background: transparent;");
  mode_description_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QWidget* MainWindow::build_start_page() {
  auto* page = new QWidget;
  page->setObjectName("开始");
  auto* introduction = place<QTextEdit>(page, "编辑框7", QRect(18, 21, 288, 240));
  introduction->setPlainText(qs(text::kIntroduction).replace("\r\n", "\n"));
  introduction->setReadOnly(true);

  auto* news = place<QTextBrowser>(page, "超文本浏览框1", QRect(312, 21, 384, 240));
  news->setOpenExternalLinks(true);
  news->setSource(QUrl("qrc:/pages/news.html"));

  auto* line = place<QFrame>(page, "外形框1", QRect(15, 384, 672, 2));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* contact = place<QTextEdit>(page, "编辑框8", QRect(27, 401, 656, 48));
  contact->setReadOnly(true);
  contact->setFrameShape(QFrame::NoFrame);
  contact->setStyleSheet("background: transparent; color: #444;");
  contact->setPlainText(QString("在线客服：%1\n客服与帮助地址：%2")
                            .arg(QString(30, QChar(' ')))
                            .arg(qs(session_.endpoints().support_contact_address)));

  contact_button_ = place<QToolButton>(page, "动画框1", QRect(219, 397, 90, 22));
  contact_button_->setAutoRaise(true);
  contact_button_->setIconSize(QSize(90, 22));
  contact_button_->setCursor(Qt::PointingHandCursor);
  contact_button_->setStyleSheet("QToolButton { border: none; padding: 0; }");
  connect(contact_button_, &QToolButton::clicked, this,
          [this] { services_.desktop.open_address(session_.endpoints().support_contact_address); });
  return page;
}

QWidget* MainWindow::build_help_page() {
  auto* page = new QWidget;
  page->setObjectName("帮助");
  auto* toolbar = place<QToolBar>(page, "工具条3", QRect(3, 1, 703, 28));
  auto* title = new QLabel("  使用帮助");
  title->setStyleSheet("color: #1d3f8f; font-weight: bold;");
  toolbar->addWidget(title);
  help_browser_ = place<QTextBrowser>(page, "超文本浏览框2", QRect(1, 28, 700, 361));
  help_browser_->setOpenExternalLinks(true);
  // The shipped page names the hosts this program really talks to.
  QFile help_file(":/pages/help.html");
  const QByteArray text = help_file.open(QIODevice::ReadOnly) ? help_file.readAll() : QByteArray();
  help_browser_->setHtml(
      qs(fill_help_page(std::string_view(text.constData(), size_t(text.size())),
                        help_page_facts(session_.endpoints(), session_.home_folder()))));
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
  collection_page_->show_save_path();
}

void MainWindow::refresh_generated() {
  collection_page_->item_model()->refresh_generated();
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
  collection_page_->show_address();
  pages_->setCurrentIndex(model_.page());
  navigation_bar_->update();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (close_hides_)
    hide();
  else
    showMinimized();
}

} // namespace kestrani::ui
