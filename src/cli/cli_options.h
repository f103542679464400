#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrani::cli {

// The network options of collect and generate, for one run: unset, the
// settings file decides.
struct NetworkOptions {
  std::optional<int> rate;               // --rate: requests a second to one host
  std::optional<int> block_wait_seconds; // --block-wait
};

// The options of each command as the command line gave them; an option left
// out is empty (nullopt), so that the settings file decides.
struct GenerateOptions {
  std::string list_file;
  std::string package; // --out; empty: the default save path in the home folder
  std::optional<int> package_type;
  std::optional<bool> desc_pictures;
  std::optional<bool> taobao_only;
  std::optional<int> fail_mode;
  // Listing rules for this run only; unset: the settings file's [RULES].
  std::optional<std::string> markup;   // percent
  std::optional<std::string> add;      // amount
  std::optional<std::string> rounding; // none, 0.1, 1, .9, .99
  std::optional<std::string> title_prefix;
  std::optional<std::string> title_suffix;
  std::string title_replace_file; // from=to lines, UTF-8
  NetworkOptions network;
  bool resume = false;         // continue the unfinished run of the package
  bool skip_generated = false; // leave out the offers generated before
};

struct CheckOptionsCli {
  std::string package;
  std::optional<bool> desc_pictures; // unset: the settings file
};

struct ListOptions {
  enum class Action { Export, Import };
  Action action = Action::Export;
  std::string file;
  bool append = false;          // import: after the rows kept
  bool keep_duplicates = false; // import: keep rows naming an offer already listed
};

struct CollectOptions {
  std::string mode;      // "single", "list" or "shop"
  std::string list_file; // empty: items.txt in the home folder
  bool append = false;
  bool workspace = false; // into the window's item list instead of a list file
  std::vector<std::string> addresses;
  NetworkOptions network;
};

struct DemoOptions {
  std::string folder; // --out; empty: a new demo-* folder in the current folder
};

} // namespace kestrani::cli
