/*
 * Connects the tray icon and its menu to two actions: bringing the main window back and asking
 * whether to exit. Until install_tray_icon() runs, and for good where no tray exists, tray_ stays
 * null, so the message and removal calls check it. A confirmed exit only emits exitConfirmed();
 * the receiver does the ending.
 */
#include "shell/ui/desktop_integration.h"

#include "shell/ui/exit_confirm_window.h"
#include "shell/ui/qt_text.h"
#include "shell/window_text.h"

#include <QMenu>
#include <QWidget>

namespace kestrani::ui {
namespace {

namespace text = window_text;

} // namespace

DesktopIntegration::DesktopIntegration(QWidget& window, bool tray_available, QObject* parent)
    : QObject(parent), window_(window), tray_available_(tray_available) {}

// Defined here because the header only forward-declares QMenu, which unique_ptr must see whole to
// delete.
DesktopIntegration::~DesktopIntegration() = default;

void DesktopIntegration::install_tray_icon() {
  tray_menu_ = std::make_unique<QMenu>(qs(text::kTrayMenu));
  tray_menu_->setObjectName(qs(text::kTrayMenu));
  QAction* show = tray_menu_->addAction(qs(text::kTrayShow));
  connect(show, &QAction::triggered, this, &DesktopIntegration::show_window);
  QAction* exit = tray_menu_->addAction(qs(text::kTrayExit));
  connect(exit, &QAction::triggered, this, &DesktopIntegration::open_exit_window);
  if (!tray_available_)
    return;
  tray_ = new QSystemTrayIcon(window_.windowIcon(), this);
  tray_->setToolTip(window_.windowTitle());
  // The icon does not take ownership of the menu; tray_menu_ keeps it alive.
  tray_->setContextMenu(tray_menu_.get());
  connect(tray_, &QSystemTrayIcon::activated, this, &DesktopIntegration::on_tray_activated);
  tray_->show();
}

void DesktopIntegration::show_tray_message(const QString& title, const QString& text) {
  if (tray_)
    tray_->showMessage(title, text);
}

void DesktopIntegration::on_tray_activated(QSystemTrayIcon::ActivationReason reason) {
  // Trays that speak the StatusNotifierItem protocol (KDE Plasma, GNOME with
  // AppIndicator, XFCE and LXQt with that plugin) never report a double click,
  // only Trigger: both must bring the window back.
  if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
    show_window();
}

void DesktopIntegration::show_window() {
  window_.show();
  // Clears just these two bits, so a minimised and full-screen window comes back full-screen.
  window_.setWindowState(window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  window_.raise();
  window_.activateWindow();
}

void DesktopIntegration::open_exit_window() {
  // exec() below runs a nested event loop, so the tray menu can call this again while the question
  // is open.
  if (exit_window_open_)
    return;
  exit_window_open_ = true;
  ExitConfirmWindow ask(&window_);
  const bool confirmed = ask.exec() == QDialog::Accepted;
  exit_window_open_ = false;
  if (confirmed)
    emit exitConfirmed();
}

void DesktopIntegration::remove_tray_icon() {
  if (tray_)
    tray_->hide();
}

} // namespace kestrani::ui
