#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;

namespace Ui {
class SplashWindow;
}

namespace kestrani::ui {

// The window shown while the program starts: the splash picture (图片框1), a
// status line (透明标签1) and a progress bar (进度条1, 0 to 100). It keeps what
// it showed, in order, so that the start can be followed and checked. Its
// form: splash_window.ui.
class SplashWindow : public QWidget {
  Q_OBJECT
public:
  explicit SplashWindow(QWidget* parent = nullptr);
  ~SplashWindow() override;

  void set_status(const QString& text);
  void set_progress(int value);
  QString status() const;
  int progress() const;

  // "status:<text>" and "progress:<n>" in the order they were shown.
  const QStringList& history() const { return history_; }

  // Once the start is over the splash is not shown again: its picture and its
  // window (with the window's pixels) go, a megabyte in all; the history stays.
  void let_go();

protected:
  // The window has no caption: it is moved by dragging it anywhere.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  std::unique_ptr<Ui::SplashWindow> form_;
  QLabel* picture_;
  QLabel* status_;
  QProgressBar* progress_;
  QStringList history_;
  QPoint drag_offset_;
};

} // namespace kestrani::ui
