#pragma once

class QApplication;
class QCoreApplication;

namespace kestrani::ui {

// What every start of the desktop program sets up before its first window:
// the names the desktop knows it by, its icon and its font.
void prepare_application(QApplication& app);

// Loads Qt's own Chinese translations (qtbase_zh_CN.qm from Qt's translations
// folder) whatever the system's locale, so that file dialogs, standard
// buttons and context menus speak Chinese like the rest of the program, and
// makes Chinese the default locale. False, with English dialogs, when the
// file is missing (the package qt6-translations-l10n brings it).
bool install_chinese_translations(QCoreApplication& app);

} // namespace kestrani::ui
