#pragma once

#include "shell/settings_page.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace Ui {
class RulesTabWidget;
}

namespace kestrani::ui {

// The "上架规则" tab of the settings page: price and title rules and the
// check's limits, bound to the model's RulesForm (its form: rules_tab.ui).
// Its "保存配置" saves the whole page, as the first tab's does.
class RulesTabWidget : public QWidget {
  Q_OBJECT
public:
  RulesTabWidget(SettingsPage& page, std::function<void()> save, QWidget* parent = nullptr);
  ~RulesTabWidget() override;

  // Shows what the model's form holds.
  void refresh();

private:
  SettingsPage& page_;
  std::unique_ptr<Ui::RulesTabWidget> form_;
  std::vector<std::pair<QLineEdit*, std::string RulesForm::*>> edits_;
  QComboBox* rounding_;
  QPlainTextEdit* replacements_;
  QCheckBox* check_after_run_;
};

} // namespace kestrani::ui
