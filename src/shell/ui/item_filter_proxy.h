#pragma once

#include <QSortFilterProxyModel>

#include <vector>

namespace kestrani::ui {

// The list as the view shows it: sorted by the column whose header was
// clicked (prices as numbers) and, with a find text, only the rows whose
// title or offer id holds it (letter case ignored). Rows keep the list's
// order until a header is clicked.
class ItemFilterProxy : public QSortFilterProxyModel {
  Q_OBJECT
public:
  explicit ItemFilterProxy(QObject* parent = nullptr);

  void set_find_text(const QString& text);

  // The list's rows behind the given rows of this view, ascending, no repeats.
  std::vector<size_t> source_rows(const std::vector<int>& view_rows) const;

protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
  QString find_text_;
};

} // namespace kestrani::ui
