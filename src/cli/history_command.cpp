/*
 * Prints workspace history as tab-separated tables with a heading line: the runs when no offer id
 * is given, otherwise the packages one offer went into. Both need the home folder prepared and the
 * workspace opened first, in that order.
 */
#include "cli/history_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "workspace/workspace.h"

namespace kestrani::cli {

int run_history(const std::string& home_option, const std::string& offer_id, Console& console) {
  std::string home;
  if (!prepare_home_folder(home_option, console, home))
    return kExitBadInput;
  Workspace workspace;
  if (!open_workspace(home, workspace, console))
    return kExitWriteFailed;

  // Having no runs is a normal answer and returns 0, while an offer without history returns 1, so
  // a script can test for it.
  if (offer_id.empty()) {
    const std::vector<RunSummary> runs = workspace.runs();
    if (runs.empty()) {
      console.print("no run yet\n");
      return kExitOk;
    }
    console.print("started\tended\tpackage\titems\tsucceeded\tfailed\tfinished\n");
    // A run without an end time shows a dash, which keeps that column from being empty.
    for (const RunSummary& run : runs)
      console.print(run.started + "\t" + (run.ended.empty() ? "-" : run.ended) + "\t" +
                    run.package + "\t" + std::to_string(run.items) + "\t" +
                    std::to_string(run.succeeded) + "\t" + std::to_string(run.failed) + "\t" +
                    (run.finished ? "yes" : "no") + "\n");
    return kExitOk;
  }

  const std::vector<GeneratedOffer> offers = workspace.offer_history(offer_id);
  if (offers.empty()) {
    console.print("offer " + offer_id + " was never generated\n");
    return kExitRefused;
  }
  console.print("generated\tpackage\ttitle\tprice\n");
  for (const GeneratedOffer& offer : offers)
    console.print(offer.generated + "\t" + offer.package + "\t" + offer.title + "\t" + offer.price +
                  "\n");
  return kExitOk;
}

} // namespace kestrani::cli
