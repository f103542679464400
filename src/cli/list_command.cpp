/*
 * Moves the item list between the workspace and a list file. Export reads the stored rows and
 * writes them out; import reads the file, weeds out repeated offers and stores the combined list
 * in one call. The stored list is touched last, so an unreadable file leaves it as it was.
 */
#include "cli/list_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "core/list_text.h"
#include "core/time_text.h"
#include "workspace/workspace.h"

#include <unordered_set>

namespace kestrani::cli {
namespace {

// Leaves out the rows whose offer id an earlier row (or seen) holds; returns
// how many went.
size_t drop_duplicates(std::vector<ItemRow>& rows, std::unordered_set<std::string> seen) {
  const size_t before = rows.size();
  // insert both tests and remembers: its second part is false for an id already in the set. With
  // seen holding B, the rows A, B, A shrink to the first A and the result is 2. Rows without an
  // offer id stay and are not counted.
  std::erase_if(rows, [&seen](const ItemRow& row) {
    return !row.offer_id.empty() && !seen.insert(row.offer_id).second;
  });
  return before - rows.size();
}

int export_list(const ListOptions& options, Workspace& workspace, Console& console) {
  if (!check_output_file("the list file", options.file, console))
    return kExitBadInput;
  const std::vector<ItemRow> rows = workspace.list_rows();
  // Printed before the file is written, so the notes appear even when writing fails.
  for (const std::string& note : gbk_replacement_notes(rows))
    console.print(time_text(system_clock()) + note);
  std::string error;
  if (!write_list_file(options.file, rows, &error)) {
    console.error(std::string(kErrorPrefix) + "the list file " + options.file +
                  " cannot be written: " + error);
    return kExitWriteFailed;
  }
  console.print("exported " + std::to_string(rows.size()) + " rows of the item list to " +
                options.file + "\n");
  return kExitOk;
}

int import_list(const ListOptions& options, Workspace& workspace, Console& console) {
  if (!check_input_file("the list file", options.file, console))
    return kExitBadInput;
  std::vector<ItemRow> rows;
  if (!read_list_file(options.file, rows)) {
    console.error(std::string(kErrorPrefix) + "the list file " + options.file +
                  " cannot be read; the item list is unchanged");
    return kExitBadInput;
  }
  // Without append this starts empty, so the file's rows replace the stored list and duplicates
  // are looked for within the file only.
  std::vector<ItemRow> kept = options.append ? workspace.list_rows() : std::vector<ItemRow>{};
  std::unordered_set<std::string> listed;
  for (const ItemRow& row : kept)
    listed.insert(row.offer_id);
  // The same offer is never listed twice unless asked for.
  std::vector<ItemRow> checked = rows;
  // Works on a copy even when duplicates are to be kept, so their number can be reported while
  // rows stays whole.
  const size_t duplicates = drop_duplicates(checked, listed);
  if (duplicates > 0)
    console.print(std::to_string(duplicates) + " rows name an offer already listed; " +
                  (options.keep_duplicates ? "they were kept"
                                           : "they were left out (--keep-duplicates keeps them)") +
                  "\n");
  if (!options.keep_duplicates)
    rows = std::move(checked);
  // Counted after the choice about duplicates: 10 rows read with 3 duplicates give 7, or 10 when
  // they are kept.
  const size_t added = rows.size();
  kept.insert(kept.end(), std::make_move_iterator(rows.begin()),
              std::make_move_iterator(rows.end()));
  // Stores the full list, also when appending: the old rows come first and the new ones after
  // them.
  if (!workspace.replace_list(kept)) {
    console.error(std::string(kErrorPrefix) + "the item list in " + workspace.path() +
                  " cannot be written; it is unchanged");
    return kExitWriteFailed;
  }
  console.print("imported " + std::to_string(added) + " rows from " + options.file +
                "; the item list holds " + std::to_string(kept.size()) + "\n");
  return kExitOk;
}

} // namespace

int run_list(const std::string& home_option, const ListOptions& options, Console& console) {
  std::string home;
  if (!prepare_home_folder(home_option, console, home))
    return kExitBadInput;
  Workspace workspace;
  if (!open_workspace(home, workspace, console))
    return kExitWriteFailed;
  return options.action == ListOptions::Action::Export ? export_list(options, workspace, console)
                                                       : import_list(options, workspace, console);
}

} // namespace kestrani::cli
