#pragma once

#include <string>

namespace kestrani {

// Every host and page address the system talks to, and the credential rotation
// counts. Read from options/endpoints.ini, section [ENDPOINTS]; a missing file or
// key keeps the built-in default, which points at kestrani-market on its default
// port on this machine.
struct Endpoints {
  // The port kestrani-market listens on unless told otherwise.
  static constexpr int kDefaultMarketPort = 18688;

  // The built-in defaults: kestrani-market on its default port.
  Endpoints() : Endpoints(kDefaultMarketPort) {}
  // The built-in defaults for a simulator listening on another port.
  static Endpoints for_local_market(int port) { return Endpoints(port); }

  std::string config_server_base;
  std::string api_gateway_host;
  std::string offer_detail_host;
  std::string tmall_detail_host;
  std::string taobao_item_host;
  std::string news_page_address;
  std::string help_page_address;
  std::string support_contact_address;
  int key_head_count = 3;
  int secret_head_count = 4;

private:
  explicit Endpoints(int market_port);
};

Endpoints load_endpoints(const std::string& endpoints_ini_path);
// Writes every key (used to point a fresh home folder at a simulator).
bool save_endpoints(const Endpoints& endpoints, const std::string& endpoints_ini_path,
                    std::string* error = nullptr);

} // namespace kestrani
