#include "shell/ui/rules_tab_widget.h"

#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace kestrani::ui {
namespace {

QLabel* heading(QWidget* parent, const char* name, QRect geometry, std::string_view text) {
  auto* label = place<QLabel>(parent, name, geometry, text);
  label->setStyleSheet("font-weight: bold; color: #1847b3;");
  return label;
}

} // namespace

RulesTabWidget::RulesTabWidget(SettingsPage& page, std::function<void()> save, QWidget* parent)
    : QWidget(parent), page_(page) {
  setObjectName(qs(rules_text::kTab));

  heading(this, "价格规则标签", {30, 8, 120, 24}, "价格规则");
  auto* price_note = place<QLabel>(this, "价格规则说明", {150, 8, 500, 24},
                                   "（先加价比例，再加金额，最后向上取整；不改列表中的价格）");
  price_note->setStyleSheet("color: #666;");
  edits_.emplace_back(add_edit("加价比例", "加价比例（%）", 40, 36, 70), &RulesForm::markup);
  edits_.emplace_back(add_edit("加价金额", "再加金额", 250, 36, 70), &RulesForm::add);
  place<QLabel>(this, "取整方式标签", {430, 36, 60, 24}, "取整方式");
  rounding_ = place<QComboBox>(this, "取整方式", {495, 36, 110, 24});
  for (std::string_view item : rules_text::kRoundingItems)
    rounding_->addItem(qs(item));

  heading(this, "标题规则标签", {30, 70, 120, 24}, "标题规则");
  edits_.emplace_back(add_edit("标题前缀", "标题前缀", 40, 98, 150), &RulesForm::prefix);
  edits_.emplace_back(add_edit("标题后缀", "标题后缀", 330, 98, 150), &RulesForm::suffix);
  place<QLabel>(this, "标题替换表标签", {40, 128, 560, 24},
                "替换表：每行“原词=新词”，新词为空则删除原词；按顺序替换，区分大小写");
  replacements_ = place<QPlainTextEdit>(this, "标题替换表", {40, 152, 600, 88});

  heading(this, "检查规则标签", {30, 246, 120, 24}, "检查规则");
  edits_.emplace_back(add_edit("标题字节上限", "标题字节上限", 40, 274, 60),
                      &RulesForm::title_max_bytes);
  edits_.emplace_back(add_edit("价格下限", "价格下限", 250, 274, 70), &RulesForm::price_min);
  edits_.emplace_back(add_edit("价格上限", "价格上限", 430, 274, 100), &RulesForm::price_max);
  edits_.emplace_back(add_edit("主图张数上限", "主图张数上限", 40, 306, 60),
                      &RulesForm::max_main_pictures);
  edits_.emplace_back(add_edit("图片大小上限", "图片上限（KB）", 250, 306, 70),
                      &RulesForm::max_picture_kb);
  edits_.emplace_back(add_edit("描述字数上限", "描述字数上限", 430, 306, 100),
                      &RulesForm::max_description_chars);
  check_after_run_ =
      place<QCheckBox>(this, "生成后自动检查", {40, 342, 200, 24}, rules_text::kCheckAfterRun);

  auto* save_button = place<QPushButton>(this, "按钮5", {548, 384, 80, 32}, "保存配置");

  connect(rounding_, &QComboBox::currentIndexChanged, this,
          [this](int item) { page_.rules_form().rounding_item = item; });
  connect(replacements_, &QPlainTextEdit::textChanged, this,
          [this] { page_.rules_form().replacements = utf8(replacements_->toPlainText()); });
  connect(check_after_run_, &QCheckBox::toggled, this,
          [this](bool on) { page_.rules_form().check_after_run = on; });
  for (auto& [edit, member] : edits_) {
    connect(edit, &QLineEdit::textChanged, this, [this, member = member](const QString& text) {
      page_.rules_form().*member = utf8(text);
    });
  }
  connect(save_button, &QPushButton::clicked, this, [save = std::move(save)] { save(); });
  refresh();
}

QLineEdit* RulesTabWidget::add_edit(const char* name, const char* label, int x, int y, int width) {
  auto* caption = place<QLabel>(this, (std::string(name) + "标签").c_str(), {x, y, 100, 24}, label);
  caption->adjustSize();
  const int left = x + caption->width() + 6;
  auto* edit = place<QLineEdit>(this, name, {left, y, width, 24});
  return edit;
}

void RulesTabWidget::refresh() {
  const RulesForm& form = page_.rules_form();
  for (auto& [edit, member] : edits_) {
    const QSignalBlocker block(edit);
    edit->setText(qs(form.*member));
  }
  {
    const QSignalBlocker block(rounding_);
    rounding_->setCurrentIndex(form.rounding_item);
  }
  {
    const QSignalBlocker block(replacements_);
    replacements_->setPlainText(qs(form.replacements));
  }
  const QSignalBlocker block(check_after_run_);
  check_after_run_->setChecked(form.check_after_run);
}

} // namespace kestrani::ui
