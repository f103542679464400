/*
 * Builds the default hosts and addresses for a simulator's port and moves them to and from an INI
 * file. Loading starts from the defaults and overwrites a field when the file has a usable value;
 * saving writes the text fields and both counts. Both directions walk the text fields through
 * for_each_text.
 */
#include "shell/endpoints.h"

#include "core/ini_file.h"
#include "core/text.h"

#include <filesystem>

namespace kestrani {
namespace {

constexpr const char* kSection = "ENDPOINTS";

// Every text field with its key, so that load and save stay in step.
template <typename E, typename F> void for_each_text(E& e, F f) {
  // E is const Endpoints when saving and plain Endpoints when loading, so one list serves both. A
  // new text field needs its line here to be read and written.
  f("ConfigServerBase", e.config_server_base);
  f("ApiGatewayHost", e.api_gateway_host);
  f("OfferDetailHost", e.offer_detail_host);
  f("TmallDetailHost", e.tmall_detail_host);
  f("TaobaoItemHost", e.taobao_item_host);
  f("NewsPageAddress", e.news_page_address);
  f("HelpPageAddress", e.help_page_address);
  f("SupportContactAddress", e.support_contact_address);
}

} // namespace

Endpoints::Endpoints(int market_port) {
  const std::string p = ":" + std::to_string(market_port);
  config_server_base = "http://config.localhost" + p;
  api_gateway_host = "gw.localhost" + p;
  offer_detail_host = "detail.localhost" + p;
  tmall_detail_host = "detail.tmall.localhost" + p;
  taobao_item_host = "item.taobao.localhost" + p;
  news_page_address = "http://market.localhost" + p + "/";
  help_page_address = "http://market.localhost" + p + "/";
  support_contact_address = "http://market.localhost" + p + "/";
}

Endpoints load_endpoints(const std::string& path) {
  const IniFile ini = IniFile::load(path);
  Endpoints e;
  for_each_text(e, [&](const char* key, std::string& field) {
    // A key with an empty value counts as missing, so the default stays.
    if (auto v = ini.get(kSection, key); v && !v->empty())
      field = *v;
  });
  auto read_count = [&](const char* key, int& field) {
    if (auto v = ini.get(kSection, key); v && !v->empty()) {
      long long n = integer_value(*v);
      // A count out of range keeps its default: 10 is taken, 11 leaves KeyHeadCount at 3.
      if (n >= 0 && n <= 10)
        field = static_cast<int>(n);
    }
  };
  read_count("KeyHeadCount", e.key_head_count);
  read_count("SecretHeadCount", e.secret_head_count);
  return e;
}

bool save_endpoints(const Endpoints& endpoints, const std::string& path, std::string* error) {
  std::error_code ec;
  // ensure_home_folder makes the home folder but not options/ in it, so a fresh home needs this.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return update_ini_file(
      path,
      [&](IniFile& ini) {
        for_each_text(endpoints, [&](const char* key, const std::string& field) {
          ini.set(kSection, key, field);
        });
        ini.set(kSection, "KeyHeadCount", std::to_string(endpoints.key_head_count));
        ini.set(kSection, "SecretHeadCount", std::to_string(endpoints.secret_head_count));
      },
      error);
}

} // namespace kestrani
