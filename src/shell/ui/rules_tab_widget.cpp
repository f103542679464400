/*
 * Ties the controls of the rules tab to the model's RulesForm in both directions. Each change by
 * the user is written to the form at once through the change signals, and refresh copies the form
 * back into the controls with those signals blocked. Saving therefore collects nothing here: it
 * only calls the callback given by the owner. The page is held by reference and must outlive the
 * widget.
 */
#include "shell/ui/rules_tab_widget.h"

#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "ui_rules_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace kestrani::ui {

RulesTabWidget::RulesTabWidget(SettingsPage& page, std::function<void()> save, QWidget* parent)
    : QWidget(parent), page_(page), form_(std::make_unique<Ui::RulesTabWidget>()) {
  form_->setupUi(this);
  // Each edit and the member of the form it shows.
  const std::pair<const char*, std::string RulesForm::*> edits[] = {
      {"加价比例", &RulesForm::markup},
      {"加价金额", &RulesForm::add},
      {"标题前缀", &RulesForm::prefix},
      {"标题后缀", &RulesForm::suffix},
      {"标题字节上限", &RulesForm::title_max_bytes},
      {"价格下限", &RulesForm::price_min},
      {"价格上限", &RulesForm::price_max},
      {"主图张数上限", &RulesForm::max_main_pictures},
      {"图片大小上限", &RulesForm::max_picture_kb},
      {"描述字数上限", &RulesForm::max_description_chars}};
  // Keeping each edit with its member pointer lets one loop connect them all and another refresh
  // them; a new text rule needs only a row in the table above.
  for (const auto& [name, member] : edits)
    edits_.emplace_back(part<QLineEdit>(this, name), member);
  rounding_ = part<QComboBox>(this, "取整方式");
  // The items go in before the connection below: the first item added to an empty box makes index
  // 0 current, and a connected box would write that 0 over the form's rounding_item.
  for (std::string_view item : rules_text::kRoundingItems)
    rounding_->addItem(qs(item));
  replacements_ = part<QPlainTextEdit>(this, "标题替换表");
  check_after_run_ = part<QCheckBox>(this, "生成后自动检查");
  check_after_run_->setText(qs(rules_text::kCheckAfterRun));
  auto* save_button = part<QPushButton>(this, "按钮5");

  connect(rounding_, &QComboBox::currentIndexChanged, this,
          [this](int item) { page_.rules_form().rounding_item = item; });
  connect(replacements_, &QPlainTextEdit::textChanged, this,
          [this] { page_.rules_form().replacements = utf8(replacements_->toPlainText()); });
  connect(check_after_run_, &QCheckBox::toggled, this,
          [this](bool on) { page_.rules_form().check_after_run = on; });
  for (auto& [edit, member] : edits_) {
    // The closure keeps its own copy of the member pointer and asks the page for the form at each
    // change, so it holds no reference into edits_.
    connect(edit, &QLineEdit::textChanged, this, [this, member = member](const QString& text) {
      page_.rules_form().*member = utf8(text);
    });
  }
  // save is called without a check, so the caller must pass a callable function.
  connect(save_button, &QPushButton::clicked, this, [save = std::move(save)] { save(); });
  refresh();
}

RulesTabWidget::~RulesTabWidget() = default;

void RulesTabWidget::refresh() {
  const RulesForm& form = page_.rules_form();
  for (auto& [edit, member] : edits_) {
    // Unblocked, setText would send the text straight back into the form that is being read.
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
