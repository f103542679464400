#pragma once

#include "core/message_sink.h"
#include "shell/network_settings.h"

#include <QWidget>

#include <memory>
#include <string>

class QSpinBox;

namespace Ui {
class NetworkSettingsSheet;
}

namespace kestrani::ui {

// The "网络" tab of the settings page: requests a second to one host and the
// wait after a verification page, with its own save button. Saving writes
// [NETWORK] of the OptionsFile and puts the values to work at once. Its form:
// network_settings_sheet.ui.
class NetworkSettingsSheet : public QWidget {
  Q_OBJECT
public:
  NetworkSettingsSheet(std::string options_file, MessageSink& messages, QWidget* parent = nullptr);
  ~NetworkSettingsSheet() override;

  // Shows what the OptionsFile holds.
  void refresh();
  // What the controls show.
  NetworkSettings shown() const;
  void save();

private:
  const std::string options_file_;
  MessageSink& messages_;
  std::unique_ptr<Ui::NetworkSettingsSheet> form_;
  QSpinBox* rate_;
  QSpinBox* block_wait_;
};

} // namespace kestrani::ui
