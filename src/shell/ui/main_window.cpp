#include "shell/ui/main_window.h"

#include "collection/collection_context.h"
#include "collection/list_file.h"
#include "shell/help_page.h"
#include "shell/ui/check_dialog.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/engine_bridge.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/navigation_bar_widget.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/report_window.h"
#include "shell/ui/resources.h"
#include "shell/ui/run_progress_widget.h"
#include "shell/ui/settings_page_widget.h"
#include "shell/ui/watch_page.h"
#include "shell/window_text.h"
#include "ui_main_window.h"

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
#include <QVBoxLayout>

namespace kestrani::ui {
namespace {

namespace text = window_text;

// The client area: the designed 703 × 625 window less its caption and borders.
constexpr QSize kClientSize(697, 595);
constexpr int kStatusMessageMs = 8000; // how long a note stays in the status bar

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
  case Banner::Watch:
    return ":/images/banner_watch.png";
  case Banner::Help:
    return ":/images/banner_help.png";
  }
  return "";
}

} // namespace

MainWindow::MainWindow(Session& session, WindowServices services, QWidget* parent)
    : QWidget(parent), session_(session), services_(services),
      bridge_(new EngineBridge(session, this)), model_(session.state()), settings_(session.state()),
      form_(std::make_unique<Ui::MainWindow>()) {
  register_resources();
  form_->setupUi(this);
  setWindowTitle(qs(text::kMainCaption));
  setWindowIcon(QIcon(":/images/app_icon_256.png"));
  // The designed window: 703 × 625 outside, this client area inside, as its
  // first and smallest size; it grows from there, the list and the log taking
  // the room. During the start it stands 43 pixels taller, as designed.
  setMinimumSize(kClientSize);
  resize(kClientSize.width(), kClientSize.height() + 43);

  navigation_bar_ = new NavigationBarWidget(model_.navigation_bar());
  navigation_bar_->setObjectName("透明标签3");
  form_->navigation_slot->addWidget(navigation_bar_);
  connect(navigation_bar_, &NavigationBarWidget::itemChosen, this, &MainWindow::navigate);

  part<QFrame>(this, "画板3")->setStyleSheet("background: #0e2f7a;");
  build_banner();

  pages_ = part<QTabWidget>(this, "高级选择夹1");
  build_start_page();
  collection_page_ = new CollectionPage(session_, *bridge_, model_, services_);
  pages_->insertTab(kCollectionPage, collection_page_, QString());
  settings_widget_ =
      new SettingsPageWidget(settings_, session_.options_file(), services_.messages, nullptr);
  auto* settings_page = new QWidget;
  settings_page->setObjectName("配置");
  auto* settings_layout = new QVBoxLayout(settings_page);
  settings_layout->setContentsMargins(4, 5, 6, 4);
  settings_layout->addWidget(settings_widget_);
  pages_->insertTab(kSettingsPage, settings_page, QString());
  build_help_page();
  watch_page_ =
      new WatchPage(session_.supplier_watch(), *bridge_, session_.state(), services_.messages);
  pages_->insertTab(kWatchPage, watch_page_, QString());
  // Every tab is named from the one table of pages, the form's as well.
  static_assert(text::kPageNames.size() == kWatchPage + 1);
  for (int page = kStartPage; page <= kWatchPage; ++page)
    pages_->setTabText(page, qs(text::kPageNames[static_cast<size_t>(page)]));
  pages_->setCurrentIndex(kStartPage);

  status_bar_ = part<QStatusBar>(this, "状态条1");
  run_progress_ = new RunProgressWidget(session_.runner(), *bridge_);
  status_bar_->addPermanentWidget(run_progress_);
  connect(collection_page_, &CollectionPage::statusMessage, status_bar_,
          [this](const QString& text) { status_bar_->showMessage(text); });
  // Offers skipped as already listed are told in the status bar too.
  connect(bridge_, &EngineBridge::logAppended, this, [this](const std::string& text) {
    const size_t at = text.rfind(kDuplicatesSkipped);
    if (at == std::string::npos)
      return;
    const size_t end = text.find('\n', at);
    status_bar_->showMessage(
        qs(text.substr(at, end == std::string::npos ? end : end - at)).trimmed(), kStatusMessageMs);
  });

  // What a run leaves opens from here and goes with this window.
  connect(bridge_, &EngineBridge::runReported, this, &MainWindow::show_run_report);
  connect(bridge_, &EngineBridge::packageChecked, this, &MainWindow::open_check);

  // The banner, the description and the page follow every navigation.
  navigation_subscription_ = model_.subscribe([this] { show_navigation(); });
  show_navigation();
}

MainWindow::~MainWindow() {
  model_.unsubscribe(navigation_subscription_);
  // The pages hold references to the window model and the settings page,
  // members of this class that would otherwise go before the child widgets
  // (QObject deletes children after the members are gone). The widgets go
  // first, then the bridge they listen to.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    delete child;
  delete bridge_;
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

void MainWindow::show_run_report(const RunReport& report, const ReportPlaces& places) {
  refresh_generated();
  ReportWindow* window = open_report(report, places);
  connect(window, &ReportWindow::checkRequested, this, &MainWindow::check_last_package);
  emit reportOpened(window);
  // The run checked its package itself when the rules asked for it.
  const std::shared_ptr<const GenerationRun> run = session_.runner().last_run();
  if (run) {
    if (const std::optional<CheckOutcome> check = run->check())
      open_check(run->package_path(), *check);
  }
}

void MainWindow::check_last_package() {
  const std::shared_ptr<const GenerationRun> run = session_.runner().last_run();
  const std::string package = run ? run->package_path() : std::string();
  if (package.empty())
    return;
  CheckOptions options;
  options.limits = settings_.rules().limits;
  options.desc_pictures_downloaded = session_.state().download_desc_pictures();
  // A check under way takes no second one.
  session_.package_checker().start(package, std::move(options));
}

void MainWindow::open_check(const std::string& package, const CheckOutcome& outcome) {
  auto* dialog = new CheckDialog(package, outcome, this);
  dialog->show();
  emit checkOpened(dialog);
}

void MainWindow::build_banner() {
  banner_ = part<QLabel>(this, "画板8");
  banner_->setStyleSheet("background: #eef3fb;");
  mode_description_ = part<QLabel>(this, "透明标签14");
}

void MainWindow::build_start_page() {
  part<QTextEdit>(this, "编辑框7")->setPlainText(qs(text::kIntroduction).replace("\r\n", "\n"));
  part<QTextBrowser>(this, "超文本浏览框1")->setSource(QUrl("qrc:/pages/news.html"));
  auto* contact = part<QTextEdit>(this, "编辑框8");
  contact->setStyleSheet("background: transparent; color: #444;");
  contact->setPlainText(QString("在线客服：%1\n客服与帮助地址：%2")
                            .arg(QString(30, QChar(' ')))
                            .arg(qs(session_.endpoints().support_contact_address)));
  contact_button_ = part<QToolButton>(this, "动画框1");
  contact_button_->raise(); // over the contact text, where its caption leaves room
  contact_button_->setCursor(Qt::PointingHandCursor);
  contact_button_->setStyleSheet("QToolButton { border: none; padding: 0; }");
  connect(contact_button_, &QToolButton::clicked, this,
          [this] { services_.desktop.open_address(session_.endpoints().support_contact_address); });
}

void MainWindow::build_help_page() {
  auto* toolbar = new QToolBar;
  toolbar->setObjectName("工具条3");
  toolbar->setFixedHeight(28);
  auto* title = new QLabel("  使用帮助");
  title->setStyleSheet("color: #1d3f8f; font-weight: bold;");
  toolbar->addWidget(title);
  auto* help_page = part<QWidget>(this, "帮助");
  static_cast<QBoxLayout*>(help_page->layout())->insertWidget(0, toolbar);
  help_browser_ = part<QTextBrowser>(this, "超文本浏览框2");
  // The shipped page names the hosts this program really talks to.
  QFile help_file(":/pages/help.html");
  const QByteArray text = help_file.open(QIODevice::ReadOnly) ? help_file.readAll() : QByteArray();
  help_browser_->setHtml(
      qs(fill_help_page(std::string_view(text.constData(), size_t(text.size())),
                        help_page_facts(session_.endpoints(), session_.home_folder()))));
}

void MainWindow::set_startup_size() {
  resize(kClientSize);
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

void MainWindow::navigate(int item) {
  if (model_.on_navigate(item))
    emit exitRequested();
}

void MainWindow::show_navigation() {
  if (!banner_->pixmap().isNull() || model_.banner() != Banner::Start)
    banner_->setPixmap(QPixmap(banner_file(model_.banner())));
  mode_description_->setText(qs(model_.mode_description()));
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
