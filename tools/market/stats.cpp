/*
 * Counts requests by host, path and full target, along with API keys and named events, and writes
 * it all as one JSON document. Targets and API keys are made printable before they become map
 * keys. New names in these maps draw on one shared byte budget, which entry enforces. The public
 * methods take the mutex themselves, and the helpers rely on that.
 */
#include "market/stats.h"

#include <array>
#include <cstdio>
#include <malloc.h>

namespace kestrani::market {

namespace {

// Sets both the names and the order of the counters in the JSON; to_json walks this table, so a
// counter without a row here would be counted but not shown.
constexpr std::array<std::pair<Counter, std::string_view>, 11> kCounterNames = {{
    {Counter::signature_failures, "signature_failures"},
    {Counter::unknown_keys, "unknown_keys"},
    {Counter::quota_rejections, "quota_rejections"},
    {Counter::unknown_offers, "unknown_offers"},
    {Counter::bad_api_requests, "bad_api_requests"},
    {Counter::offers_served, "offers_served"},
    {Counter::picture_requests, "picture_requests"},
    {Counter::pictures_served, "pictures_served"},
    {Counter::picture_failures, "picture_failures"},
    {Counter::faults, "faults"},
    {Counter::verification_pages, "verification_pages"},
}};

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void json_counts(std::string& out, const std::map<std::string, long long>& counts) {
  out += '{';
  bool first = true;
  for (const auto& [key, count] : counts) {
    if (!first)
      out += ',';
    first = false;
    out += json_string(key) + ":" + std::to_string(count);
  }
  out += '}';
}

} // namespace

// A percent sign passes through unchanged, so a raw space and an existing %20 both end up as %20
// and share one count.
std::string printable_target(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : target) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The caller must hold mutex_. It returns a reference to the entry and leaves the counting to the
// caller. Known names are looked up first, so they go on counting after the budget is spent; only
// new ones fall to kOtherKey, whose own few bytes are not charged.
template <typename Counts>
auto& Stats::entry(std::map<std::string, Counts>& counts, const std::string& key) {
  if (const auto it = counts.find(key); it != counts.end())
    return it->second;
  if (key_bytes_ + key.size() > kMaxKeyBytes)
    return counts[std::string(kOtherKey)];
  key_bytes_ += key.size();
  return counts[key];
}

void Stats::record_request(std::string_view host, std::string_view target, int client_port) {
  const std::string shown = printable_target(target);
  // Without a question mark, find gives npos and substr keeps the whole target.
  const std::string path = shown.substr(0, shown.find('?'));
  std::lock_guard lock(mutex_);
  ++requests_;
  client_ports_.insert(client_port); // ports are few: at most 65,536
  // Names are charged once per map: the first request for /a?b=1 on host h costs 1 for the host, 2
  // for the path and 6 for the target, 9 bytes in all.
  auto& counts = entry(hosts_, std::string(host));
  ++counts.requests;
  ++entry(counts.paths, path);
  ++entry(counts.targets, shown);
}

void Stats::add(Counter counter) {
  std::lock_guard lock(mutex_);
  ++counters_[counter];
}

void Stats::record_api_key(std::string_view app_key) {
  std::lock_guard lock(mutex_);
  ++entry(api_keys_, printable_target(app_key));
}

void Stats::reset() {
  std::lock_guard lock(mutex_);
  requests_ = 0;
  client_ports_.clear();
  hosts_.clear();
  api_keys_.clear();
  counters_.clear();
  // Must go back to zero together with the maps, or names already forgotten would still use up the
  // budget.
  key_bytes_ = 0;
  // Freed blocks stay with the allocator until trimmed.
  malloc_trim(0);
}

std::string Stats::to_json() const {
  std::lock_guard lock(mutex_);
  std::string out = "{\"requests\":" + std::to_string(requests_);
  out += ",\"client_connections\":" + std::to_string(client_ports_.size());
  for (const auto& [counter, name] : kCounterNames) {
    // Uses find because operator[] would insert, which a const method cannot do; a counter never
    // added to is shown as 0.
    const auto it = counters_.find(counter);
    out += "," + json_string(name) + ":" + std::to_string(it == counters_.end() ? 0 : it->second);
  }
  out += ",\"api_keys\":";
  json_counts(out, api_keys_);
  out += ",\"hosts\":{";
  bool first = true;
  for (const auto& [host, counts] : hosts_) {
    if (!first)
      out += ',';
    first = false;
    out += json_string(host) + ":{\"requests\":" + std::to_string(counts.requests) + ",\"paths\":";
    json_counts(out, counts.paths);
    out += ",\"targets\":";
    json_counts(out, counts.targets);
    out += '}';
  }
  out += "}}\n";
  return out;
}

} // namespace kestrani::market
