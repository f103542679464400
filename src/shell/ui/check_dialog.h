#pragma once

#include "generation/package_check.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CheckDialog;
}

namespace kestrani::ui {

// "检查数据包": the problems the check found in a package, one row each (row,
// offer id, title, problem, value), and where its report went. Its form:
// check_dialog.ui.
class CheckDialog : public QDialog {
  Q_OBJECT
public:
  CheckDialog(const std::string& package_path, const CheckOutcome& outcome,
              QWidget* parent = nullptr);
  ~CheckDialog() override;

private:
  std::unique_ptr<Ui::CheckDialog> form_;
};

} // namespace kestrani::ui
