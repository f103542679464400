/*
 * Gets the program its credentials and its first save path. A configuration document is fetched,
 * the credentials in it are turned back from their rotated form, and the pairs join the ring in
 * AppState. finish_startup looks at that ring alone, so it has to run after load_remote_config; an
 * empty ring ends the start with a message and no save path.
 */
#include "shell/startup.h"

#include "core/time_text.h"
#include "core/utf8.h"
#include "web/web_fetch_com.h"
#include "xml/xml_tree.h"

#include <algorithm>
#include <vector>

namespace kestrani {
namespace {

// Byte offsets of the characters of a UTF-8 text; a byte that starts no valid
// sequence counts as one character.
std::vector<size_t> character_starts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    pos += std::max<size_t>(1, utf8_sequence_length(text, pos));
  }
  return starts;
}

} // namespace

std::string restore_credential(std::string_view stored, int length, int head_count) {
  const std::vector<size_t> starts = character_starts(stored);
  const size_t characters = starts.size();
  // With length 7 and head_count 3 the tail is 4, so "EFGABCD" gives "ABCD" + "EFG". In a longer
  // text the characters between the two pieces are dropped; a negative head_count counts as 0.
  const size_t head = static_cast<size_t>(std::max(head_count, 0));
  const size_t tail = static_cast<size_t>(std::max(length - std::max(head_count, 0), 0));
  // The index just past the last character has no entry in starts and maps to the end of the text,
  // which makes a tail of 0 an empty piece.
  auto offset = [&](size_t character) {
    return character >= characters ? stored.size() : starts[character];
  };
  const std::string_view last = stored.substr(offset(characters - std::min(tail, characters)));
  const std::string_view first = stored.substr(0, offset(std::min(head, characters)));
  return std::string(last) + std::string(first);
}

std::string remote_config_address(const Endpoints& endpoints) {
  return endpoints.config_server_base + "/logo.xml";
}

int append_credentials(AppState& state, std::string_view document, const Endpoints& endpoints) {
  XmlTree tree;
  tree.load(document);
  const int count = tree.child_count("@1");
  if (count <= 0)
    return 0;
  // The ring is copied, extended and put back as a whole, so entries already there stay in front.
  std::vector<ApiCredential> ring = state.credentials();
  for (int i = 1; i <= count; ++i) {
    const std::string path = "@1/@" + std::to_string(i);
    std::string key;
    std::string secret;
    tree.get_attribute(path, "appkey", key);
    tree.get_attribute(path, "appsecret", secret);
    ring.push_back({restore_credential(key, kAppKeyLength, endpoints.key_head_count),
                    restore_credential(secret, kAppSecretLength, endpoints.secret_head_count)});
  }
  state.set_credentials(std::move(ring));
  return count;
}

int load_remote_config(AppState& state, const Endpoints& endpoints, const ConfigFetch& fetch) {
  const std::string address = remote_config_address(endpoints);
  const Bytes document = fetch ? fetch(address) : web_fetch_com(address);
  return append_credentials(state, document, endpoints);
}

std::string default_save_path(const std::string& home_folder, const Clock& clock) {
  return home_folder + "/ruvA" + epoch_time_text(EpochUnit::Seconds, clock) + ".csv";
}

bool finish_startup(AppState& state, const std::string& home_folder, MessageSink& messages,
                    const Clock& clock) {
  if (state.credentials().empty()) {
    messages.show_message(startup_text::kConfigLoadFailed, startup_text::kNotice);
    return false;
  }
  state.choose_save_path(default_save_path(home_folder, clock));
  return true;
}

bool run_headless_startup(AppState& state, const Endpoints& endpoints,
                          const std::string& home_folder, MessageSink& messages, const Clock& clock,
                          const ConfigFetch& fetch) {
  // The count is not needed: credentials already in the ring let the start go on even when the
  // fetch brings none.
  load_remote_config(state, endpoints, fetch);
  return finish_startup(state, home_folder, messages, clock);
}

} // namespace kestrani
