#include "shell/ui/network_settings_sheet.h"

#include "shell/settings_page.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kestrani::ui {
namespace {

// The rate box's lowest value stands for "no rate in the file": the defaults.
constexpr int kDefaultRateValue = -1;

} // namespace

NetworkSettingsSheet::NetworkSettingsSheet(std::string options_file, MessageSink& messages,
                                           QWidget* parent)
    : QWidget(parent), options_file_(std::move(options_file)), messages_(messages) {
  setObjectName("网络");
  auto* heading = place<QLabel>(this, "网络标签1", QRect(30, 8, 120, 24), "采集节奏");
  heading->setStyleSheet("font-weight: bold; color: #1847b3;");
  place<QLabel>(this, "网络标签2", QRect(44, 40, 200, 24), "每个网站每秒最多请求次数：");
  rate_ = place<QSpinBox>(this, "每秒请求数", QRect(250, 40, 220, 22));
  rate_->setRange(kDefaultRateValue, kMaxRate);
  rate_->setSpecialValueText(qs("默认（页面 8 次，接口与图片不限）"));
  auto* rate_note = place<QLabel>(this, "网络标签3", QRect(44, 66, 600, 24),
                                  "（0 为不限；设置后对所有网站有效）");
  rate_note->setStyleSheet("color: #666;");
  place<QLabel>(this, "网络标签4", QRect(44, 100, 200, 24), "遇到验证页面后等待秒数：");
  block_wait_ = place<QSpinBox>(this, "验证等待秒数", QRect(250, 100, 100, 22));
  block_wait_->setRange(0, kMaxBlockWaitSeconds);
  auto* wait_note = place<QLabel>(this, "网络标签5", QRect(44, 126, 600, 24),
                                  "（同一地址连续三次遇到验证页面后放弃该地址）");
  wait_note->setStyleSheet("color: #666;");
  auto* save_button = place<QPushButton>(this, "保存网络设置", QRect(548, 384, 80, 32), "保存配置");
  connect(save_button, &QPushButton::clicked, this, &NetworkSettingsSheet::save);
  refresh();
}

void NetworkSettingsSheet::refresh() {
  const NetworkSettings settings = load_network_settings(options_file_);
  rate_->setValue(settings.max_requests_per_second.value_or(kDefaultRateValue));
  block_wait_->setValue(settings.block_wait_seconds);
}

NetworkSettings NetworkSettingsSheet::shown() const {
  NetworkSettings settings;
  if (rate_->value() != kDefaultRateValue)
    settings.max_requests_per_second = rate_->value();
  settings.block_wait_seconds = block_wait_->value();
  return settings;
}

void NetworkSettingsSheet::save() {
  const NetworkSettings settings = shown();
  apply_pacing(settings);
  std::string error;
  if (!save_network_settings(settings, options_file_, &error)) {
    messages_.show_message(std::string(settings_text::kSaveFailed) + options_file_, "提示");
    return;
  }
  messages_.show_message(settings_text::kSaved, "提示");
}

} // namespace kestrani::ui
