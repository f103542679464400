/*
 * Edits the pacing values of the options file in two spin boxes. refresh() fills them from the
 * file, shown() turns them back into settings, and save() applies those and writes them to the
 * same file.
 */
#include "shell/ui/network_settings_sheet.h"

#include "shell/settings_page.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "ui_network_settings_sheet.h"

#include <QPushButton>
#include <QSpinBox>

namespace kestrani::ui {
namespace {

// The rate box's lowest value stands for "no rate in the file": the defaults.
constexpr int kDefaultRateValue = -1;

} // namespace

NetworkSettingsSheet::NetworkSettingsSheet(std::string options_file, MessageSink& messages,
                                           QWidget* parent)
    : QWidget(parent), options_file_(std::move(options_file)), messages_(messages),
      form_(std::make_unique<Ui::NetworkSettingsSheet>()) {
  form_->setupUi(this);
  rate_ = part<QSpinBox>(this, "每秒请求数");
  // The special text appears only at the box's minimum, so the default marker must stay the lower
  // end of the range. Both ranges are set before refresh(), because a spin box clamps the values
  // it is given.
  rate_->setRange(kDefaultRateValue, kMaxRate);
  rate_->setSpecialValueText(qs("默认（页面 8 次，接口与图片不限）"));
  block_wait_ = part<QSpinBox>(this, "验证等待秒数");
  block_wait_->setRange(0, kMaxBlockWaitSeconds);
  auto* save_button = part<QPushButton>(this, "保存网络设置");
  connect(save_button, &QPushButton::clicked, this, &NetworkSettingsSheet::save);
  refresh();
}

NetworkSettingsSheet::~NetworkSettingsSheet() = default;

void NetworkSettingsSheet::refresh() {
  const NetworkSettings settings = load_network_settings(options_file_);
  rate_->setValue(settings.max_requests_per_second.value_or(kDefaultRateValue));
  block_wait_->setValue(settings.block_wait_seconds);
}

NetworkSettings NetworkSettingsSheet::shown() const {
  NetworkSettings settings;
  // At -1 the rate stays unset, the reverse of value_or() in refresh(); a 0 is kept as a real
  // value.
  if (rate_->value() != kDefaultRateValue)
    settings.max_requests_per_second = rate_->value();
  settings.block_wait_seconds = block_wait_->value();
  return settings;
}

void NetworkSettingsSheet::save() {
  const NetworkSettings settings = shown();
  // Applied before the write, so the new values are already in force even when saving fails.
  apply_pacing(settings);
  std::string error;
  if (!save_network_settings(settings, options_file_, &error)) {
    messages_.show_message(std::string(settings_text::kSaveFailed) + options_file_, "提示");
    return;
  }
  messages_.show_message(settings_text::kSaved, "提示");
}

} // namespace kestrani::ui
