#pragma once

#include "shell/settings_page.h"

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kestrani::ui {

// The "上架规则" tab of the settings page: price and title rules and the
// check's limits, bound to the model's RulesForm. Its "保存配置" saves the
// whole page, as the first tab's does.
class RulesTabWidget : public QWidget {
  Q_OBJECT
public:
  RulesTabWidget(SettingsPage& page, std::function<void()> save, QWidget* parent = nullptr);

  // Shows what the model's form holds.
  void refresh();

private:
  // A labelled line edit; the edit begins right after its label.
  QLineEdit* add_edit(const char* name, const char* label, int x, int y, int width);

  SettingsPage& page_;
  std::vector<std::pair<QLineEdit*, std::string RulesForm::*>> edits_;
  QComboBox* rounding_;
  QPlainTextEdit* replacements_;
  QCheckBox* check_after_run_;
};

} // namespace kestrani::ui
