#include "shell/ui/check_dialog.h"

#include "shell/ui/qt_text.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrani::ui {

CheckDialog::CheckDialog(const std::string& package_path, const CheckOutcome& outcome,
                         QWidget* parent)
    : QDialog(parent) {
  setObjectName("检查结果窗口");
  setWindowTitle("检查数据包");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(760, 420);
  auto* layout = new QVBoxLayout(this);

  std::string summary;
  if (!outcome.checked) {
    summary = "无法检查 " + package_path + "：" + outcome.error;
  } else {
    summary = std::to_string(outcome.check.rows) + " 个宝贝，" +
              std::to_string(outcome.check.problems.size()) + " 个问题";
    summary += outcome.report_path.empty() ? "；报告写失败：" + outcome.error
                                           : "；报告：" + outcome.report_path;
  }
  auto* label = new QLabel(qs(summary), this);
  label->setObjectName("检查摘要");
  label->setWordWrap(true);
  layout->addWidget(label);

  const std::vector<CheckProblem>& problems = outcome.check.problems;
  auto* table = new QTableWidget(static_cast<int>(problems.size()), 5, this);
  table->setObjectName("检查结果表");
  table->setHorizontalHeaderLabels({"行", "宝贝ID", "标题", "问题", "值"});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->setVisible(false);
  for (int r = 0; r < static_cast<int>(problems.size()); ++r) {
    const CheckProblem& p = problems[static_cast<size_t>(r)];
    const QString cells[] = {QString::number(p.row), qs(p.offer_id), qs(p.title), qs(p.problem),
                             qs(p.value)};
    for (int c = 0; c < 5; ++c)
      table->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

} // namespace kestrani::ui
