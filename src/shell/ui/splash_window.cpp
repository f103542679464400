#include "shell/ui/splash_window.h"

#include "shell/ui/placed_widget.h"
#include "shell/ui/resources.h"
#include "ui_splash_window.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace kestrani::ui {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      form_(std::make_unique<Ui::SplashWindow>()) {
  register_resources();
  form_->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose, false);

  picture_ = part<QLabel>(this, "图片框1");
  // Made from an image, not loaded as a pixmap: QPixmap::load() would keep a
  // copy in the pixmap cache after let_go().
  picture_->setPixmap(QPixmap::fromImage(QImage(":/images/splash.png")));
  status_ = part<QLabel>(this, "透明标签1");
  progress_ = part<QProgressBar>(this, "进度条1");

  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::set_status(const QString& text) {
  status_->setText(text);
  history_ << "status:" + text;
}

void SplashWindow::set_progress(int value) {
  progress_->setValue(value);
  history_ << "progress:" + QString::number(value);
}

void SplashWindow::let_go() {
  close();
  picture_->clear();
  destroy();
}

QString SplashWindow::status() const {
  return status_->text();
}
int SplashWindow::progress() const {
  return progress_->value();
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0xF7, 0xF9, 0xFD));
  painter.setPen(QColor(0x9F, 0xB3, 0xDD));
  // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, hence the
  // -1.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SplashWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void SplashWindow::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton)
    move(event->globalPosition().toPoint() - drag_offset_);
}

} // namespace kestrani::ui
