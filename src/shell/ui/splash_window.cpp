#include "shell/ui/splash_window.h"

#include "shell/ui/resources.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace kestrani::ui {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  register_resources();
  setObjectName("启动窗口");
  setFixedSize(460, 334);
  setAttribute(Qt::WA_DeleteOnClose, false);

  picture_ = new QLabel(this);
  picture_->setObjectName("图片框1");
  picture_->setGeometry(0, 0, 460, 280);
  picture_->setPixmap(QPixmap(":/images/splash.png"));

  status_ = new QLabel(this);
  status_->setObjectName("透明标签1");
  status_->setGeometry(17, 284, 320, 16);
  status_->setStyleSheet("color: #1d3f8f;");

  progress_ = new QProgressBar(this);
  progress_->setObjectName("进度条1");
  progress_->setGeometry(17, 304, 427, 24);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setStyleSheet(
      "QProgressBar { border: 1px solid #9fb3dd; border-radius: 4px; background: #eef2fa; }"
      "QProgressBar::chunk { border-radius: 3px; background: qlineargradient(x1:0, y1:0, x2:0, "
      "y2:1, stop:0 #4d7be0, stop:1 #1847b3); }");

  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
}

void SplashWindow::set_status(const QString& text) {
  status_->setText(text);
  history_ << "status:" + text;
}

void SplashWindow::set_progress(int value) {
  progress_->setValue(value);
  history_ << "progress:" + QString::number(value);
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
