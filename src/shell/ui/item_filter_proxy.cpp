/*
 * Filters and sorts the list for the view while the source model keeps its own order.
 * set_find_text stores the trimmed text and has the filter run again over the rows; sorting
 * compares them through lessThan; source_rows leads from rows of the view back to rows of the
 * list.
 */
#include "shell/ui/item_filter_proxy.h"

#include "core/app_state.h"

#include <algorithm>

namespace kestrani::ui {

ItemFilterProxy::ItemFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortCaseSensitivity(Qt::CaseInsensitive);
  setSortLocaleAware(true);
}

void ItemFilterProxy::set_find_text(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed == find_text_)
    return;
  find_text_ = trimmed;
  invalidateRowsFilter();
}

std::vector<size_t> ItemFilterProxy::source_rows(const std::vector<int>& view_rows) const {
  std::vector<size_t> rows;
  rows.reserve(view_rows.size());
  for (int row : view_rows) {
    const QModelIndex source = mapToSource(index(row, 0));
    if (source.isValid())
      rows.push_back(static_cast<size_t>(source.row()));
  }
  // The view's order follows its sorting, so the mapped rows may come unordered: 7, 2, 7 becomes
  // 2, 7.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

bool ItemFilterProxy::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (find_text_.isEmpty())
    return true;
  const QAbstractItemModel* source = sourceModel();
  for (int column : {int(kTitleColumn), int(kOfferIdColumn)})
    if (source->index(source_row, column, source_parent)
            .data()
            .toString()
            .contains(find_text_, Qt::CaseInsensitive))
      return true;
  return false;
}

bool ItemFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (left.column() == kPriceColumn) {
    // Prices sort as numbers; a price that is no number goes first.
    bool left_ok = false, right_ok = false;
    const double a = left.data().toString().toDouble(&left_ok);
    const double b = right.data().toString().toDouble(&right_ok);
    if (left_ok != right_ok)
      return !left_ok;
    // 9.5 comes before 12, which text order would reverse. Equal numbers, such as 5 and 5.0, and
    // two prices that are no numbers fall through to the text comparison.
    if (left_ok && a != b)
      return a < b;
  }
  return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace kestrani::ui
