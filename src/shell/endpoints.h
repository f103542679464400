#pragma once

#include <string>

namespace kestrani {

// Every host and page address the system talks to, and the credential rotation
// counts. Read from options/endpoints.ini, section [ENDPOINTS]; a missing file or
// key keeps the built-in default, which points at kestrani-market on its default
// port on this machine.
struct Endpoints {
  std::string config_server_base = "http://config.localhost:18688";
  std::string api_gateway_host = "gw.localhost:18688";
  std::string offer_detail_host = "detail.localhost:18688";
  std::string tmall_detail_host = "detail.tmall.localhost:18688";
  std::string taobao_item_host = "item.taobao.localhost:18688";
  std::string news_page_address = "http://market.localhost:18688/";
  std::string help_page_address = "http://market.localhost:18688/";
  std::string support_contact_address = "http://market.localhost:18688/";
  int key_head_count = 3;
  int secret_head_count = 4;

  // Built-in defaults for a simulator listening on another port.
  static Endpoints for_local_market(int port);
};

Endpoints load_endpoints(const std::string& endpoints_ini_path);
// Writes every key (used to point a fresh home folder at a simulator).
bool save_endpoints(const Endpoints& endpoints, const std::string& endpoints_ini_path,
                    std::string* error = nullptr);

} // namespace kestrani
