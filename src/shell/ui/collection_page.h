#pragma once

#include "generation/run_controls.h"
#include "shell/session.h"
#include "shell/ui/window_services.h"
#include "shell/window_model.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QThread;
class QTreeView;

namespace Ui {
class CollectionPage;
}

namespace kestrani::ui {

class AddressLineEdit;
class EngineBridge;
class ItemFilterProxy;
class ItemListModel;
class OperationLogView;

// The collection page 采集: the address box with 添加到列表, the save path with
// 更改, the item list with its buttons and menu, the run buttons and the
// operation log. Engine work (address intake, runs, files) happens off this
// page's thread or in the engine; the page shows what the shared state says.
class CollectionPage : public QWidget {
  Q_OBJECT
public:
  CollectionPage(Session& session, EngineBridge& bridge, WindowModel& model,
                 const WindowServices& services, QWidget* parent = nullptr);
  ~CollectionPage() override;

  // The address label and box from the window model (at every change of it).
  void show_address();
  // 编辑框3 from the shared state.
  void show_save_path();

  ItemListModel* item_model() const { return item_model_; }
  // What the list view shows: the list sorted and filtered by the find box.
  OperationLogView* log_view() const { return log_view_; }
  // Address intakes still going on (each runs on a thread of its own).
  int intakes_running() const;

  // The list view's popup menu 列表菜单, its items acting on the list as it is
  // when one is chosen.
  std::unique_ptr<QMenu> build_list_menu();

  // The button handlers, also reachable without a click.
  void add_to_list();
  void choose_save_path();
  void delete_selected();
  void clear();
  void import_list();
  void export_list();
  void start_run();
  // The running crawls' progress to the status bar, and the stop button's
  // state with it (the bridge sends it four times a second while they run).
  void show_crawl_progress(const CrawlProgress& progress);
  // Takes what was typed into 编辑框3 as the save path (apply_typed_save_path),
  // once per edit.
  void take_typed_save_path();
  // Ctrl+F: shows the find box 查找框 under the list and puts the cursor in
  // it; Escape there empties and hides it again.
  void show_find_box();
  void hide_find_box();
  void toggle_pause();
  void stop_run();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

signals:
  // A text for the window's status bar: a rejected address, a crawl's progress.
  void statusMessage(const QString& text);

private:
  void build_list_panel();
  void show_list_menu(const QPoint& at);
  void show_run_controls(const RunControlState& state);
  // The list's rows behind what is selected in the view.
  std::vector<size_t> selected_rows() const;
  void fit_columns();

  Session& session_;
  EngineBridge& bridge_;
  WindowModel& model_;
  const WindowServices& services_;
  int address_subscription_ = 0;

  QLabel* address_label_ = nullptr;
  AddressLineEdit* address_box_ = nullptr;
  QLineEdit* save_path_ = nullptr;
  QTreeView* list_view_ = nullptr;
  ItemListModel* item_model_ = nullptr;
  ItemFilterProxy* list_proxy_ = nullptr;
  QLineEdit* find_box_ = nullptr;
  QLabel* row_count_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* stop_ = nullptr;
  OperationLogView* log_view_ = nullptr;
  std::vector<QThread*> intakes_;
  bool typed_save_path_pending_ = false;     // 编辑框3 was typed into since it was last taken
  std::unique_ptr<Ui::CollectionPage> form_; // the page's Designer form (collection_page.ui)
};

} // namespace kestrani::ui
