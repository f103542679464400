/*
 * Reads the configuration document of a running market and collects the key and secret of its
 * entries in document order.
 */
#include "market_credentials.h"

#include "web/web_fetch.h"
#include "xml/xml_tree.h"

#include <string>

namespace kestrani::test {

std::vector<ApiCredential> market_credentials(const MarketProcess& market) {
  XmlTree config;
  if (!config.load(web_fetch(market.host_url("config.localhost") + "/logo.xml")))
    return {};
  std::vector<ApiCredential> ring;
  // Children are numbered from 1, so "@1/@2" is the second entry under the root.
  for (int i = 1; i <= config.child_count("@1"); ++i) {
    const std::string entry = "@1/@" + std::to_string(i);
    ApiCredential credential;
    if (!config.get_attribute(entry, "appkey", credential.app_key) ||
        !config.get_attribute(entry, "appsecret", credential.app_secret))
      return {};
    ring.push_back(credential);
  }
  return ring;
}

} // namespace kestrani::test
