/*
 * Runs one package check from the command line: reads the limits from the settings file, hands the
 * package to check_package_and_report, prints the problems it returns and turns the outcome into
 * an exit code.
 */
#include "cli/check_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "core/ini_file.h"
#include "generation/listing_rules.h"
#include "generation/package_check.h"
#include "shell/home_folder.h"

namespace kestrani::cli {

int run_check(const std::string& home_option, const CheckOptionsCli& options, Console& console) {
  if (!check_input_file("the package file", options.package, console))
    return kExitBadInput;
  // The home folder is only read here: a check writes nothing but its report.
  const IniFile ini = IniFile::load(options_file_path(resolve_home_folder(home_option)));
  CheckOptions check_options;
  check_options.limits = load_listing_rules(ini).limits;
  // A flag on the command line wins over the settings file. Without one, the setting counts as on
  // only when it is exactly 真.
  check_options.desc_pictures_downloaded =
      options.desc_pictures.value_or(ini.value("DL_PIC", "download") == "真");

  const CheckOutcome outcome = check_package_and_report(options.package, check_options);
  if (!outcome.checked) {
    console.error(std::string(kErrorPrefix) + "the file " + options.package + " " + outcome.error);
    return kExitBadInput;
  }
  const PackageCheck& check = outcome.check;
  for (const CheckProblem& p : check.problems)
    console.print("第 " + std::to_string(p.row) + " 行  宝贝ID：" + p.offer_id + "  " + p.title +
                  "  " + p.problem + (p.value.empty() ? "" : "：" + p.value) + "\n");
  // The problems are printed before this test, so they reach the user even when the report cannot
  // be written. This exit code then takes precedence over the one for problems found.
  if (outcome.report_path.empty()) {
    console.error(std::string(kErrorPrefix) + "the report " + check_report_path(options.package) +
                  " cannot be written (" + outcome.error + ")");
    return kExitWriteFailed;
  }
  console.print(std::to_string(check.rows) + " 个宝贝，" + std::to_string(check.problems.size()) +
                " 个问题；报告：" + outcome.report_path + "\n");
  return check.problems.empty() ? kExitOk : kExitCheckFailed;
}

} // namespace kestrani::cli
