/*
 * Shows the outcome of a finished package check. The constructor does all the work: it builds the
 * form, writes the summary, fills the table and connects the button bar; the outcome is not kept
 * afterwards.
 */
#include "shell/ui/check_dialog.h"

#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "ui_check_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace kestrani::ui {

CheckDialog::CheckDialog(const std::string& package_path, const CheckOutcome& outcome,
                         QWidget* parent)
    : QDialog(parent), form_(std::make_unique<Ui::CheckDialog>()) {
  form_->setupUi(this);
  // The dialog deletes itself when closed, so it must be created with new and no owner may delete
  // it again.
  setAttribute(Qt::WA_DeleteOnClose);

  std::string summary;
  if (!outcome.checked) {
    summary = "无法检查 " + package_path + "：" + outcome.error;
  } else {
    summary = std::to_string(outcome.check.rows) + " 个宝贝，" +
              std::to_string(outcome.check.problems.size()) + " 个问题";
    // After a completed check, error tells why the report could not be written; the counts before
    // it still hold.
    summary += outcome.report_path.empty() ? "；报告写失败：" + outcome.error
                                           : "；报告：" + outcome.report_path;
  }
  part<QLabel>(this, "检查摘要")->setText(qs(summary));

  const std::vector<CheckProblem>& problems = outcome.check.problems;
  auto* table = part<QTableWidget>(this, "检查结果表");
  // The rows must exist before setItem; the table then owns the items.
  table->setRowCount(static_cast<int>(problems.size()));
  for (int r = 0; r < static_cast<int>(problems.size()); ++r) {
    const CheckProblem& p = problems[static_cast<size_t>(r)];
    const QString cells[] = {QString::number(p.row), qs(p.offer_id), qs(p.title), qs(p.problem),
                             qs(p.value)};
    for (int c = 0; c < 5; ++c)
      table->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);

  connect(part<QDialogButtonBox>(this, "按钮条"), &QDialogButtonBox::rejected, this,
          &QDialog::reject);
}

// Defined here because unique_ptr needs the complete Ui::CheckDialog, which the header only
// declares.
CheckDialog::~CheckDialog() = default;

} // namespace kestrani::ui
