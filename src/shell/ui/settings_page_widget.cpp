#include "shell/ui/settings_page_widget.h"

#include "shell/ui/network_settings_sheet.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/rules_tab_widget.h"
#include "shell/window_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace kestrani::ui {
namespace {

// The page's controls are placed by their positions inside the tab control;
// the page itself begins below the tab bar.
constexpr int kPageTop = 24;
constexpr int kPageLeft = 2;

QRect in_sheet(int x, int y, int width, int height) {
  return {x - kPageLeft, y - kPageTop, width, height};
}

QFrame* add_rule(QWidget* parent, const char* name, QRect geometry) {
  auto* line = place<QFrame>(parent, name, geometry);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* add_heading(QWidget* parent, const char* name, QRect geometry, std::string_view text) {
  auto* label = place<QLabel>(parent, name, geometry, text);
  label->setStyleSheet("font-weight: bold; color: #1847b3;");
  return label;
}

} // namespace

SettingsPageWidget::SettingsPageWidget(SettingsPage& page, std::string options_file,
                                       MessageSink& messages, QWidget* parent)
    : QTabWidget(parent), page_(page), options_file_(std::move(options_file)), messages_(messages) {
  setObjectName("选择夹2");
  auto* sheet = new QWidget(this);
  sheet->setObjectName("宝贝采集设置");
  addTab(sheet, qs(window_text::kSettingsTab));

  add_heading(sheet, "透明标签7", in_sheet(32, 32, 88, 24), "宝贝图片选项");
  add_rule(sheet, "画板2", in_sheet(130, 44, 500, 2));
  download_ = place<QCheckBox>(sheet, "选择框6", in_sheet(145, 56, 104, 24), "下载描述图片");
  taobao_only_ =
      place<QCheckBox>(sheet, "选择框7", in_sheet(257, 56, 128, 24), "只下载淘宝空间图片");
  auto* only_note = place<QLabel>(sheet, "标签3", in_sheet(381, 55, 216, 24),
                                  "（只有“下载描述图片”选择时才有效）");
  only_note->setStyleSheet("color: #666;");
  place<QLabel>(sheet, "透明标签16", in_sheet(136, 95, 156, 24), "描述图片下载失败处理方式：");
  failure_mode_ = place<QComboBox>(sheet, "组合框1", in_sheet(292, 96, 184, 20));
  for (std::string_view item : settings_text::kFailureItems)
    failure_mode_->addItem(qs(item));
  failure_mode_->setCurrentIndex(-1);
  auto* failure_note =
      place<QLabel>(sheet, "标签6", in_sheet(480, 94, 172, 24), "（建议选择带删除的选项）");
  failure_note->setStyleSheet("color: #666;");

  add_heading(sheet, "透明标签9", in_sheet(32, 115, 88, 24), "生成选项");
  add_rule(sheet, "画板6", in_sheet(130, 127, 500, 2));
  business_package_ = place<QRadioButton>(sheet, "单选框1", in_sheet(145, 137, 236, 16),
                                          "生成阿里巴巴商机助理数据包(暂不可用)");
  taobao_package_ =
      place<QRadioButton>(sheet, "单选框2", in_sheet(392, 137, 136, 16), "生成淘宝助理5.X数据");
  // Taller than the 80 × 60 the note was laid out for in a smaller font: the
  // wrapped note needs five lines here.
  auto* group = place<QGroupBox>(sheet, "分组框1", in_sheet(149, 160, 472, 112));
  auto* note =
      place<QLabel>(group, "透明标签13", QRect(7, 10, 456, 96),
                    utf8(qs(note_as_sentences(window_text::kSettingsNote)).replace("\r\n", "\n")));
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  note->setStyleSheet("color: #444;");

  skip_generated_ =
      place<QCheckBox>(sheet, "选择框8", in_sheet(145, 280, 200, 24), "跳过已生成过的宝贝");

  auto* save_button = place<QPushButton>(sheet, "按钮4", in_sheet(550, 408, 80, 32), "保存配置");

  connect(download_, &QCheckBox::toggled, this, [this](bool on) {
    page_.set_download_checked(on);
    taobao_only_->setEnabled(page_.taobao_only_enabled());
  });
  connect(taobao_only_, &QCheckBox::toggled, this,
          [this](bool on) { page_.set_taobao_only_checked(on); });
  connect(skip_generated_, &QCheckBox::toggled, this,
          [this](bool on) { page_.set_skip_generated_checked(on); });
  connect(failure_mode_, &QComboBox::currentIndexChanged, this,
          [this](int item) { page_.select_failure_item(item); });
  connect(business_package_, &QRadioButton::toggled, this, [this](bool on) {
    if (on)
      page_.choose_package_type(4);
  });
  connect(taobao_package_, &QRadioButton::toggled, this, [this](bool on) {
    if (on)
      page_.choose_package_type(5);
  });
  connect(save_button, &QPushButton::clicked, this, &SettingsPageWidget::save);
  rules_tab_ = new RulesTabWidget(
      page_, [this] { save(); }, this);
  addTab(rules_tab_, qs(rules_text::kTab));
  network_ = new NetworkSettingsSheet(options_file_, messages_, this);
  addTab(network_, qs(window_text::kNetworkTab));
  refresh();
}

void SettingsPageWidget::refresh() {
  const QSignalBlocker blocks[] = {
      QSignalBlocker(download_),       QSignalBlocker(taobao_only_),
      QSignalBlocker(failure_mode_),   QSignalBlocker(business_package_),
      QSignalBlocker(taobao_package_), QSignalBlocker(skip_generated_)};
  download_->setChecked(page_.download_checked());
  taobao_only_->setChecked(page_.taobao_only_checked());
  taobao_only_->setEnabled(page_.taobao_only_enabled());
  failure_mode_->setCurrentIndex(page_.failure_item());
  skip_generated_->setChecked(page_.skip_generated_checked());
  // Radio buttons of one parent exclude each other; with neither chosen both clear.
  business_package_->setAutoExclusive(false);
  taobao_package_->setAutoExclusive(false);
  business_package_->setChecked(page_.business_package_checked());
  taobao_package_->setChecked(page_.taobao_package_checked());
  business_package_->setAutoExclusive(true);
  taobao_package_->setAutoExclusive(true);
  rules_tab_->refresh();
  network_->refresh();
}

void SettingsPageWidget::save() {
  save_download_settings(page_, options_file_, messages_);
}

} // namespace kestrani::ui
