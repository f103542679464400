/*
 * Connects the settings page's controls to the SettingsPage model and adds the rules and network
 * tabs beside them. A user's change goes to the model through its setters, and a notification from
 * the model calls refresh, which redraws every tab with this page's own controls blocked, so a
 * redraw does not come back as a change. The save button here and the one on the rules tab both
 * end in save. The page and the message sink are held by reference and must outlive the widget.
 */
#include "shell/ui/settings_page_widget.h"

#include "shell/ui/network_settings_sheet.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/rules_tab_widget.h"
#include "shell/window_text.h"
#include "ui_settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace kestrani::ui {

SettingsPageWidget::SettingsPageWidget(SettingsPage& page, std::string options_file,
                                       MessageSink& messages, QWidget* parent)
    : QTabWidget(parent), page_(page), options_file_(std::move(options_file)), messages_(messages),
      form_(std::make_unique<Ui::SettingsPageWidget>()) {
  form_->setupUi(this);
  setTabText(indexOf(part<QWidget>(this, "宝贝采集设置")), qs(window_text::kSettingsTab));
  download_ = part<QCheckBox>(this, "选择框6");
  taobao_only_ = part<QCheckBox>(this, "选择框7");
  skip_generated_ = part<QCheckBox>(this, "选择框8");
  failure_mode_ = part<QComboBox>(this, "组合框1");
  for (std::string_view item : settings_text::kFailureItems)
    failure_mode_->addItem(qs(item));
  // Adding the items made the first one current. Nothing is selected until refresh shows the
  // model's choice, and the box is not connected yet, so neither step reaches the model.
  failure_mode_->setCurrentIndex(-1);
  business_package_ = part<QRadioButton>(this, "单选框1");
  taobao_package_ = part<QRadioButton>(this, "单选框2");
  // The note wraps within its box, which widens with the page.
  part<QLabel>(this, "透明标签13")
      ->setText(qs(note_as_sentences(window_text::kSettingsNote)).replace("\r\n", "\n"));
  auto* save_button = part<QPushButton>(this, "按钮4");

  connect(download_, &QCheckBox::toggled, this, [this](bool on) {
    // The model is told first, because its answer on the next line may depend on the new state.
    page_.set_download_checked(on);
    taobao_only_->setEnabled(page_.taobao_only_enabled());
  });
  connect(taobao_only_, &QCheckBox::toggled, this,
          [this](bool on) { page_.set_taobao_only_checked(on); });
  connect(skip_generated_, &QCheckBox::toggled, this,
          [this](bool on) { page_.set_skip_generated_checked(on); });
  connect(failure_mode_, &QComboBox::currentIndexChanged, this,
          [this](int item) { page_.select_failure_item(item); });
  // Switching buttons fires toggled on both. Going from 单选框1 to 单选框2, the first one's false is
  // ignored and the second one's true chooses type 5, so the model gets one call per choice.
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
  // Subscribed only now, because refresh uses rules_tab_ and network_, which must exist before the
  // first notification.
  subscription_ = page_.subscribe([this] { refresh(); });
  refresh();
}

SettingsPageWidget::~SettingsPageWidget() {
  // The subscribed function holds this; left in place, the next notification would call into a
  // destroyed widget.
  page_.unsubscribe(subscription_);
}

void SettingsPageWidget::refresh() {
  // The blockers last until the function returns. Without them the first setChecked would write to
  // the model while the other controls still show old values.
  const QSignalBlocker blocks[] = {
      QSignalBlocker(download_),       QSignalBlocker(taobao_only_),
      QSignalBlocker(failure_mode_),   QSignalBlocker(business_package_),
      QSignalBlocker(taobao_package_), QSignalBlocker(skip_generated_)};
  download_->setChecked(page_.download_checked());
  taobao_only_->setChecked(page_.taobao_only_checked());
  // Set here as well, since the handler that normally does it after a change of download_ is
  // blocked.
  taobao_only_->setEnabled(page_.taobao_only_enabled());
  failure_mode_->setCurrentIndex(page_.failure_item());
  skip_generated_->setChecked(page_.skip_generated_checked());
  // Radio buttons of one parent exclude each other; with neither chosen both clear.
  business_package_->setAutoExclusive(false);
  // An exclusive button that is checked cannot be unchecked by setChecked(false), so a model with
  // no package chosen would leave the old choice showing. Exclusion comes back once both states
  // are set.
  taobao_package_->setAutoExclusive(false);
  business_package_->setChecked(page_.business_package_checked());
  taobao_package_->setChecked(page_.taobao_package_checked());
  business_package_->setAutoExclusive(true);
  taobao_package_->setAutoExclusive(true);
  rules_tab_->refresh();
  network_->refresh();
}

// Writes what the model holds, not the controls; the change handlers have already brought the
// model up to date.
void SettingsPageWidget::save() {
  save_download_settings(page_, options_file_, messages_);
}

} // namespace kestrani::ui
