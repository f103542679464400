/*
 * Turns the command line into one call of a run_ function and returns its exit code. run_cli first
 * makes sure the code page conversions open, then declares the options, which are bound to local
 * structs that the parser fills. Checks the parser does not make itself, such as empty values and
 * contradictory flag pairs, follow the parse and come before the chosen command starts. Mistakes
 * found here are reported through the console as one line and end with kExitBadInput.
 */
#include "cli/cli_app.h"

#include "cli/check_command.h"
#include "cli/cli_options.h"
#include "cli/collect_command.h"
#include "cli/command_support.h"
#include "cli/console.h"
#include "cli/demo_command.h"
#include "cli/exit_codes.h"
#include "cli/generate_command.h"
#include "cli/history_command.h"
#include "cli/list_command.h"
#include "core/codepage.h"
#include "shell/network_settings.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace kestrani::cli {
namespace {

constexpr const char* kDescription =
    "kestrani-cli collects offers of the wholesale marketplace into an item list file and turns\n"
    "an item list file into a package for the Taobao listing assistant, without the window.\n"
    "It uses the same settings file (options/options.ini), endpoints file\n"
    "(options/endpoints.ini) and workspace (workspace.sqlite: the window's item list, the\n"
    "runs and the history of generated offers) as the desktop program, in the home folder.";

// The codes below are plain text for the help, not built from the constants in exit_codes.h, so a
// change to a constant has to be repeated here.
constexpr const char* kFooter =
    "\nExamples:\n"
    "  kestrani-cli demo\n"
    "  kestrani-cli collect --mode shop --list shop.txt http://putong.shop.localhost:18688/\n"
    "  kestrani-cli generate --list shop.txt --out shop.csv --type 5 --desc-pictures\n"
    "  kestrani-cli generate --list shop.txt --out shop.csv --markup 30 --add 5 --round .9\n"
    "  kestrani-cli check shop.csv\n"
    "  kestrani-cli generate --resume --out shop.csv\n"
    "  kestrani-cli list export items.txt\n"
    "  kestrani-cli history\n"
    "\nExit codes: 0 done, 1 nothing to do (empty or too long list, nothing collected),\n"
    "2 bad input (for check: a file that is no package), 3 no credential from the configuration\n"
    "server, 4 package written only to the fallback file in the home folder, 5 output could not\n"
    "be written, 6 check found problems, 130 stopped by Ctrl-C.";

// A flag pair --NAME / --no-NAME; target stays unset when neither is given,
// so that the settings file decides.
// Giving both is refused after parsing (conflicting_flag).
void add_flag_pair(CLI::App& command, const std::string& name, std::optional<bool>& target,
                   const std::string& on_help, const std::string& off_help) {
  // The callbacks keep a reference to target and run during the parse, so target must outlive it.
  // The fields passed in belong to structs that live in run_cli until the command returns. A plain
  // bool could not tell --no-NAME from no flag at all; the optional can.
  CLI::Option* on = command.add_flag_callback(
      "--" + name, [&target] { target = true; }, on_help);
  CLI::Option* off = command.add_flag_callback(
      "--no-" + name, [&target] { target = false; }, off_help);
  (void)on;
  (void)off;
}

// --rate and --block-wait of a command that asks the marketplace.
void add_network_options(CLI::App& command, NetworkOptions& options) {
  // Range includes both ends, so 0 passes and can carry its meaning of no limit. A value outside
  // is refused during the parse, before a command runs.
  command
      .add_option("--rate", options.rate,
                  "For this run: at most N requests a second to any one host, 0 = no limit\n"
                  "(default: MaxRequestsPerSecondPerHost of the settings file, else 8 for\n"
                  "pages and listings and no limit for the gateway and pictures)")
      ->type_name("N")
      ->check(CLI::Range(0, kMaxRate));
  command
      .add_option("--block-wait", options.block_wait_seconds,
                  "For this run: seconds to wait when the marketplace answers with a\n"
                  "verification page, before asking again (default: BlockWaitSeconds of the\n"
                  "settings file, else 60)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0, kMaxBlockWaitSeconds));
}

// The name of a flag given together with its --no- form, or "".
std::string conflicting_flag(const CLI::App& command, std::initializer_list<std::string> names) {
  // Names are given without dashes, and both forms must have been added to the command, because
  // count throws for an option it does not know. The first pair found is returned; later ones are
  // reported only once that one is corrected.
  for (const std::string& name : names) {
    if (command.count("--" + name) > 0 && command.count("--no-" + name) > 0)
      return name;
  }
  return {};
}

} // namespace

int run_cli(const std::vector<std::string>& args, const CliIo& io) {
  Console console(io.out, io.err, io.progress);
  // This comes before the parse, so even --help ends here when a conversion is missing.
  if (const std::vector<std::string> missing = missing_codepages(); !missing.empty()) {
    std::string names;
    for (const std::string& name : missing)
      names += (names.empty() ? "" : ", ") + name;
    console.error(std::string(kErrorPrefix) + "the code page conversions " + names +
                  " cannot be opened (iconv); Chinese text would be lost");
    return kExitWriteFailed;
  }

  CLI::App app(kDescription, "kestrani-cli");
  app.footer(kFooter);
  // Exactly one command must be named. The end of this function relies on it: whatever is none of
  // the other commands is demo.
  app.require_subcommand(1, 1);
  app.fallthrough(); // --home may also follow the command's name

  // Stays empty when --home is not given. A --home with an empty value would look the same here,
  // which is why the options are counted after the parse.
  std::string home;
  app.add_option("--home", home,
                 "Home folder with the settings and endpoints files (default: $KESTRANI_HOME,\n"
                 "else $XDG_DATA_HOME/kestrani, i.e. ~/.local/share/kestrani)")
      ->type_name("DIR");

  GenerateOptions generate;
  CLI::App* generate_command = app.add_subcommand(
      "generate", "Make a listing-assistant package from an item list file: fetch every offer,\n"
                  "download its pictures beside the package and write the package file.");
  // Not marked as required, since --resume does without it; the need for it is tested after the
  // parse. The pointer is kept so that --resume can exclude it.
  CLI::Option* generate_list =
      generate_command
          ->add_option("--list", generate.list_file,
                       "Item list file to generate from (required unless --resume)")
          ->type_name("FILE");
  generate_command
      ->add_option("--out", generate.package,
                   "Package file to write (.csv is added to a name without a dot); its pictures\n"
                   "go to the folder beside it named like it up to its first dot\n"
                   "(default: ruvA<seconds>.csv in the home folder)")
      ->type_name("PACKAGE");
  // The type name already shows the choices, so the validator's own description is emptied to keep
  // the help from listing them twice.
  generate_command
      ->add_option("--type", generate.package_type,
                   "Package kind: 5 Taobao listing assistant 5.x (CSV), 4 business assistant\n"
                   "(default: the settings file, else 5)")
      ->type_name("4|5")
      ->check(CLI::IsMember({4, 5}).description(""));
  add_flag_pair(*generate_command, "desc-pictures", generate.desc_pictures,
                "Download the pictures of each description and link them locally",
                "Leave the description pictures where they are (default for both: the\n"
                "settings file, else not downloaded)");
  add_flag_pair(*generate_command, "taobao-only", generate.taobao_only,
                "With --desc-pictures: download only pictures in the Taobao picture space",
                "With --desc-pictures: download every description picture");
  generate_command
      ->add_option("--fail-mode", generate.fail_mode,
                   "When a description picture fails: 1 keep its link, 2 delete it,\n"
                   "3 download again and delete it if it fails again (default: the settings "
                   "file, else 3)")
      ->type_name("1|2|3")
      ->check(CLI::IsMember({1, 2, 3}).description(""));
  add_network_options(*generate_command, generate.network);
  generate_command
      ->add_option("--markup", generate.markup,
                   "Listing rules for this run (default for each: the settings file's [RULES]):\n"
                   "raise every price the package writes by this percent")
      ->type_name("PERCENT");
  generate_command->add_option("--add", generate.add, "Then add this amount to every price")
      ->type_name("AMOUNT");
  // The choices are compared as text, not as numbers: 0.1 is accepted, while 0.10 is refused.
  generate_command
      ->add_option("--round", generate.rounding,
                   "Then round every price upward: none, to 0.1, to 1, to end in .9 or .99")
      ->type_name("none|0.1|1|.9|.99")
      ->check(CLI::IsMember({"none", "0.1", "1", ".9", ".99"}).description(""));
  generate_command
      ->add_option("--title-prefix", generate.title_prefix, "Put this before every title")
      ->type_name("TEXT");
  generate_command
      ->add_option("--title-suffix", generate.title_suffix, "Put this after every title")
      ->type_name("TEXT");
  generate_command
      ->add_option("--title-replace", generate.title_replace_file,
                   "Replace words in every title, in order: one from=to a line (UTF-8); an\n"
                   "empty to deletes the word")
      ->type_name("FILE");

  CheckOptionsCli check;
  CLI::App* check_command = app.add_subcommand(
      "check", "Check a package before it is imported: the titles, prices, pictures and\n"
               "descriptions the listing assistant would refuse, with the limits of the\n"
               "settings file's [RULES]. Writes <package name>-check.csv beside it.");
  check_command->add_option("PACKAGE", check.package, "Package file (either kind)")->required();
  add_flag_pair(*check_command, "desc-pictures", check.desc_pictures,
                "The description pictures were to be downloaded: a remote one left is a problem",
                "They were not (default for both: the settings file)");
  // The exclusion works both ways: --resume together with --list is a parse error in either order.
  // A resumed run therefore reaches run_generate with an empty list_file.
  generate_command
      ->add_flag("--resume", generate.resume,
                 "Continue the unfinished run of the package named by --out (stopped, killed\n"
                 "or cut off): only the offers not finished are fetched, with the run's own\n"
                 "list and settings; exit code 1 when the package has no unfinished run")
      ->excludes(generate_list);
  generate_command->add_flag("--skip-generated", generate.skip_generated,
                             "Leave out the offers that went into a package before (see history)");

  CollectOptions collect;
  CLI::App* collect_command = app.add_subcommand(
      "collect", "Collect offers into an item list file: single offer addresses, a shop\n"
                 "category listing, or a whole shop crawled page by page.");
  collect_command
      ->add_option("--mode", collect.mode,
                   "How to take the addresses: single (offer pages), list (a category or\n"
                   "search listing), shop (a shop's address)")
      ->type_name("single|list|shop")
      ->required()
      ->check(CLI::IsMember({"single", "list", "shop"}).description(""));
  collect_command
      ->add_option("--list", collect.list_file,
                   "Item list file to write (default: items.txt in the home folder)")
      ->type_name("FILE");
  CLI::Option* collect_append = collect_command->add_flag(
      "--append", collect.append,
      "Keep the rows already in the list file and add the new ones after them");
  // An option excluded by name is looked up at once, so --list has to be added to this command
  // before this point. With --workspace there is no list file to name or to append to, hence both
  // exclusions.
  collect_command
      ->add_flag("--workspace", collect.workspace,
                 "Add the offers to the desktop program's item list in the workspace instead of\n"
                 "a list file, kept as they come (a kill loses at most the last 0.2 s)")
      ->excludes(collect_append)
      ->excludes("--list");
  collect_command->add_option("ADDRESS", collect.addresses, "Marketplace addresses")->required();
  add_network_options(*collect_command, collect.network);

  ListOptions list;
  CLI::App* list_command = app.add_subcommand(
      "list", "The desktop program's item list, kept in the workspace: export it to a list\n"
              "file, or import a list file into it.");
  // Either export or import must follow, but not both. That lets the two share list.file: only one
  // of them can fill it.
  list_command->require_subcommand(1, 1);
  CLI::App* list_export = list_command->add_subcommand(
      "export", "Write the item list to a list file (title||offer id||price||address)");
  list_export->add_option("FILE", list.file, "List file to write")->required();
  CLI::App* list_import =
      list_command->add_subcommand("import", "Replace the item list with a list file's rows");
  list_import->add_option("FILE", list.file, "List file to read")->required();
  list_import->add_flag("--append", list.append,
                        "Add the file's rows after the rows already listed");
  list_import->add_flag("--keep-duplicates", list.keep_duplicates,
                        "Keep the rows naming an offer already listed (left out by default)");

  // Stays empty when no id is given, and is passed to run_history like that.
  std::string history_offer;
  CLI::App* history_command = app.add_subcommand(
      "history", "The past generation runs (start, end, package, items, succeeded, failed,\n"
                 "finished or not); with an offer id, every package that offer went into.");
  history_command->add_option("OFFER_ID", history_offer, "Offer id to look up");

  DemoOptions demo;
  CLI::App* demo_command = app.add_subcommand(
      "demo", "Show the whole road on this machine: start the marketplace simulator, collect\n"
              "one shop, generate a package with its pictures, print where they are.");
  demo_command
      ->add_option("--out", demo.folder,
                   "Folder for the demo's home folder, list, package and pictures; it must be\n"
                   "new or empty (default: a new demo-<time> folder in the current folder)")
      ->type_name("DIR");

  try {
    // This form of parse takes its arguments from the back of the vector, so they go in reversed:
    // check shop.csv becomes shop.csv, check. It expects no program name among them, so args must
    // start with the first real argument.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so it has to be caught first, or a request for help
    // would end as bad input. When a command was named, help() gives the text of that command.
    io.out << app.help() << std::flush;
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    // One line, naming the way to the help.
    std::string what = e.what();
    // For a mistyped command the parser only says that a subcommand is missing. With "colect
    // shop.txt" the first word left over is colect and no command was parsed, so the message names
    // that word instead. Once a command is recognised, the parser's own message stands. A new
    // command has to be added both to this condition and to the text.
    const std::vector<std::string> left = app.remaining();
    if (!left.empty() && !left.front().empty() && left.front()[0] != '-' &&
        !generate_command->parsed() && !collect_command->parsed() && !demo_command->parsed() &&
        !check_command->parsed() && !list_command->parsed() && !history_command->parsed())
      what = "unknown command " + left.front() +
             "; the commands are generate, collect, check, list, history and demo";
    // Parser messages may hold line breaks; replacing them keeps the error on one line.
    std::replace(what.begin(), what.end(), '\n', ' ');
    console.error(std::string(kErrorPrefix) + what + " (see kestrani-cli --help)");
    return kExitBadInput;
  }

  // An option given with an empty value is a mistake (an unset shell variable),
  // not a request for the default.
  const std::pair<const CLI::App*, const char*> path_options[] = {
      {&app, "--home"},
      {generate_command, "--out"},
      {generate_command, "--list"},
      {generate_command, "--title-replace"},
      {check_command, "PACKAGE"},
      {collect_command, "--list"},
      {demo_command, "--out"},
      {list_export, "FILE"},
      {list_import, "FILE"}};
  for (const auto& [command, name] : path_options) {
    // The count tells a given empty value from an option left out: --home "$DIR" with DIR unset
    // counts 1 and reads as empty. Options of commands not on the line count 0, so one table can
    // serve all the commands.
    if (command->count(name) > 0 && command->get_option(name)->as<std::string>().empty()) {
      console.error(std::string(kErrorPrefix) + name + " was given an empty value");
      return kExitBadInput;
    }
  }

  if (generate_command->parsed()) {
    // Both flags of a pair write the same optional, so after the parse its value no longer shows
    // that both were given. Only the counts do.
    const std::string conflict =
        conflicting_flag(*generate_command, {"desc-pictures", "taobao-only"});
    if (!conflict.empty()) {
      console.error(std::string(kErrorPrefix) + "--" + conflict + " and --no-" + conflict +
                    " cannot both be given");
      return kExitBadInput;
    }
    // The unfinished run is found by its package name, so the default name offered for --out is of
    // no use here.
    if (generate.resume && generate.package.empty()) {
      console.error(std::string(kErrorPrefix) + "--resume needs --out: the package to continue");
      return kExitBadInput;
    }
    if (!generate.resume && generate.list_file.empty()) {
      console.error(std::string(kErrorPrefix) + "--list is required (see kestrani-cli --help)");
      return kExitBadInput;
    }
    return run_generate(home, generate, console);
  }
  if (list_command->parsed()) {
    // One of the two is certain to have been parsed, so not import means export.
    list.action = list_import->parsed() ? ListOptions::Action::Import : ListOptions::Action::Export;
    return run_list(home, list, console);
  }
  if (history_command->parsed())
    return run_history(home, history_offer, console);
  if (collect_command->parsed())
    return run_collect(home, collect, console);
  if (check_command->parsed()) {
    // A conflict is possible in one pair only, so the message can spell out the flags instead of
    // using the returned name.
    if (!conflicting_flag(*check_command, {"desc-pictures"}).empty()) {
      console.error(std::string(kErrorPrefix) +
                    "--desc-pictures and --no-desc-pictures cannot both be given");
      return kExitBadInput;
    }
    return run_check(home, check, console);
  }
  // Only demo is left at this point. --home is declared for the whole program, so the parser
  // accepts it here too; it is refused rather than silently ignored.
  if (!home.empty()) {
    console.error(std::string(kErrorPrefix) +
                  "demo makes a fresh home folder of its own; leave out --home");
    return kExitBadInput;
  }
  return run_demo(demo, console);
}

} // namespace kestrani::cli
