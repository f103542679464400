// bare_window: the peak resident memory of a window program that holds nothing
// of this system's: Qt, the window's font and a main window of the widget
// kinds the desktop program shows (a caption, a three-row table, a log view),
// shown once on the offscreen platform, no engine, no workspace, no list. It
// is what any Qt window costs on this machine, to set window_peak_mb and
// window_over_cli (bench/ui_stall) against.
//
// The last line is the figure, for scripts.
#include "shell/ui/application_setup.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// VmHWM of this process in megabytes, 0 when unreadable.
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kestrani::ui::prepare_application(app);
  QMainWindow window;
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(new QLabel(QString::fromUtf8("店铺采集　生成数据包　价格规则")));
  auto* table = new QTableView;
  auto* model = new QStandardItemModel(3, 3, table);
  model->setItem(0, 0, new QStandardItem(QString::fromUtf8("家用羊毛台灯")));
  table->setModel(model);
  layout->addWidget(table);
  auto* log = new QPlainTextEdit;
  log->setReadOnly(true);
  log->appendPlainText(QString::fromUtf8("开始生成数据包"));
  layout->addWidget(log);
  window.setCentralWidget(central);
  window.resize(1000, 700);
  window.show();
  QCoreApplication::processEvents();
  // Drawn whole once, as the first paint of a shown window draws it.
  const QPixmap drawn = window.grab();
  QCoreApplication::processEvents();
  std::printf("bare_window_peak_mb: %.1f\n", peak_mb());
  return drawn.isNull() ? 1 : 0;
}
