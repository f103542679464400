#include "shell/ui/application_setup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace kestrani::ui {

void prepare_application(QApplication&) {
  QApplication::setApplicationName("kestrani");
  QApplication::setApplicationVersion("2.02");
  QGuiApplication::setDesktopFileName("kestrani"); // the desktop entry, for window matching
  QApplication::setQuitOnLastWindowClosed(false);  // closing the window only hides it
  QApplication::setWindowIcon(QIcon(":/images/app_icon_256.png"));
  QFont font = QApplication::font();
  // WenQuanYi Micro Hei first: its one 5 MB file is what the window keeps
  // mapped, where Noto Sans CJK maps its 19 MB regular and 20 MB bold files,
  // read in 64 KB blocks wherever a glyph lies (20 MB of the window's memory).
  font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC"});
  font.setPixelSize(12);
  QApplication::setFont(font);
}

bool install_chinese_translations(QCoreApplication& app) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // Owned by the application, which keeps it installed for its lifetime.
  translator->setParent(&app);
  return QCoreApplication::installTranslator(translator.release());
}

} // namespace kestrani::ui
