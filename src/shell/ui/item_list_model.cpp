/*
 * Feeds a table view from a private copy of the shared list. The constructor takes the current
 * rows and subscribes in one call; each later change is posted to the model's thread, where apply
 * edits rows_ between matching begin and end notifications and then reports the new count. data()
 * reads rows_ directly, except for the last column, whose text is asked for when first needed and
 * cached by offer id.
 */
#include "shell/ui/item_list_model.h"

#include "shell/ui/qt_text.h"

#include <algorithm>
#include <array>

namespace kestrani::ui {
namespace {

// The list view's columns: title, price, address, offer id, and when the
// offer was generated before.
constexpr std::array<const char*, 5> kHeaders = {"名称", "价格", "宝贝地址", "ID", "已生成"};
constexpr int kGeneratedColumn = 4;

} // namespace

ItemListModel::ItemListModel(AppState& state, QObject* parent, GeneratedText generated_text)
    : QAbstractTableModel(parent), state_(state), generated_text_(std::move(generated_text)) {
  subscription_ = state_.subscribe_list(
      [this](const ItemListChange& change) {
        // The change is captured by value because the queued call runs after the observer has
        // returned. Qt drops calls still queued when the model is destroyed.
        QMetaObject::invokeMethod(
            this, [this, change] { apply(change); }, Qt::QueuedConnection);
      },
      &rows_);
}

ItemListModel::~ItemListModel() {
  state_.unsubscribe(subscription_);
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kHeaders.size());
}

const std::string& ItemListModel::generated(const std::string& offer_id) const {
  auto it = generated_.find(offer_id);
  // An empty answer is cached too, so such an offer is not asked about again until
  // refresh_generated clears the map.
  if (it == generated_.end())
    it = generated_.emplace(offer_id, generated_text_ ? generated_text_(offer_id) : std::string())
             .first;
  return it->second;
}

void ItemListModel::refresh_generated() {
  generated_.clear();
  // Only announces the column; the texts are asked for again as the view reads them. An empty list
  // has no last row to name.
  if (!rows_.empty())
    emit dataChanged(index(0, kGeneratedColumn), index(rowCount() - 1, kGeneratedColumn));
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
    return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
    return {};
  const ItemRow& row = rows_[static_cast<size_t>(index.row())];
  switch (index.column()) {
  case kTitleColumn:
    return qs(row.title);
  case kPriceColumn:
    return qs(row.price);
  case kAddressColumn:
    return qs(row.address);
  case kOfferIdColumn:
    return qs(row.offer_id);
  default:
    // Asked once per offer, then kept until a run finishes.
    return qs(generated(row.offer_id));
  }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount())
    return {};
  return QString::fromUtf8(kHeaders[static_cast<size_t>(section)]);
}

void ItemListModel::apply(const ItemListChange& change) {
  const int count = rowCount();
  switch (change.kind) {
  case ItemListChange::Kind::Appended:
    beginInsertRows({}, count, count);
    rows_.push_back(change.item);
    endInsertRows();
    break;
  case ItemListChange::Kind::Deleted: {
    const int row = static_cast<int>(change.row);
    if (row >= count)
      return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    break;
  }
  case ItemListChange::Kind::DeletedRows: {
    std::vector<size_t> rows = change.rows;
    // Cuts rows past the end of the list, which needs ascending input: 1, 3, 9 with five rows held
    // leaves 1, 3.
    rows.erase(std::lower_bound(rows.begin(), rows.end(), rows_.size()), rows.end());
    if (rows.empty())
      return;
    // Holds for ascending rows without repeats: 4, 5, 6 gives 6 - 4 + 1 = 3, one stretch; 2, 5
    // gives 4 against 2 rows, so a reset.
    const bool one_stretch = rows.back() - rows.front() + 1 == rows.size();
    // One notification for the whole deletion: a single stretch goes as such,
    // rows spread over the list as one reset of the view.
    if (one_stretch)
      beginRemoveRows({}, static_cast<int>(rows.front()), static_cast<int>(rows.back()));
    else
      beginResetModel();
    erase_rows_at(rows_, rows);
    if (one_stretch)
      endRemoveRows();
    else
      endResetModel();
    break;
  }
  case ItemListChange::Kind::Cleared:
    if (count == 0)
      return;
    beginResetModel();
    rows_.clear();
    endResetModel();
    break;
  }
  // Reached only when the count has changed: the cases that find nothing to do return before it.
  emit rowCountChanged(rowCount());
}

} // namespace kestrani::ui
