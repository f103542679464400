#pragma once

#include "core/message_sink.h"
#include "shell/settings_page.h"

#include <QTabWidget>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace Ui {
class SettingsPageWidget;
}

namespace kestrani::ui {

class NetworkSettingsSheet;
class RulesTabWidget;

// The settings page (选择夹2): its page "宝贝采集设置" with the two picture check
// boxes, the failure-mode combo box, the package-type radio buttons and
// "保存配置" (its form: settings_page.ui), shown over the window model's
// SettingsPage; the page "上架规则" (RulesTabWidget) and the page "网络"
// (NetworkSettingsSheet).
class SettingsPageWidget : public QTabWidget {
  Q_OBJECT
public:
  SettingsPageWidget(SettingsPage& page, std::string options_file, MessageSink& messages,
                     QWidget* parent = nullptr);
  ~SettingsPageWidget() override;

  // Shows what the model holds (whenever the model says it changed).
  void refresh();

private:
  void save();

  SettingsPage& page_;
  int subscription_ = 0;
  const std::string options_file_;
  MessageSink& messages_;
  std::unique_ptr<Ui::SettingsPageWidget> form_; // the first page's Designer form
  QCheckBox* download_;
  QCheckBox* taobao_only_;
  QCheckBox* skip_generated_;
  QComboBox* failure_mode_;
  QRadioButton* business_package_;
  QRadioButton* taobao_package_;
  RulesTabWidget* rules_tab_;
  NetworkSettingsSheet* network_;
};

} // namespace kestrani::ui
