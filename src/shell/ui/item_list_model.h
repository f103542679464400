#pragma once

#include "core/app_state.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrani::ui {

// The item list as the list view 超级列表框1 shows it: a mirror of the shared
// list, kept on the UI thread. Every change of the list, whichever thread made
// it, arrives here as a queued call and is applied in order, so workers never
// wait for the window and the view never shows a row the list no longer has.
//
// A fifth column 已生成 says when and into which package an offer was
// generated before, as generated_text tells (none without it).
class ItemListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using GeneratedText = std::function<std::string(const std::string& offer_id)>;

  explicit ItemListModel(AppState& state, QObject* parent = nullptr,
                         GeneratedText generated_text = {});
  ~ItemListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // The rows shown now.
  const std::vector<ItemRow>& rows() const { return rows_; }
  // Asks generated_text again for every row (a run has finished).
  void refresh_generated();

signals:
  // The number of rows shown changed (the row count label follows it).
  void rowCountChanged(int rows);

private:
  void apply(const ItemListChange& change);

  const std::string& generated(const std::string& offer_id) const;

  AppState& state_;
  int subscription_ = 0;
  std::vector<ItemRow> rows_;
  GeneratedText generated_text_;
  mutable std::unordered_map<std::string, std::string> generated_; // offer id -> text, as asked
};

} // namespace kestrani::ui
