/*
 * Fixes the host names that requests are told apart by, and tells whether a given host is one of
 * the picture hosts.
 */
#pragma once

#include <string_view>

namespace kestrani::market {

// The virtual hosts the simulator answers, by the Host header (port ignored).
inline constexpr std::string_view kConfigHost = "config.localhost";
inline constexpr std::string_view kGatewayHost = "gw.localhost";
inline constexpr std::string_view kDetailHost = "detail.localhost";
inline constexpr std::string_view kTmallDetailHost = "detail.tmall.localhost";
inline constexpr std::string_view kTaobaoItemHost = "item.taobao.localhost";
inline constexpr std::string_view kTaobaoPictureHost = "img.taobao.localhost";
inline constexpr std::string_view kPictureHost = "img.cn.localhost";
inline constexpr std::string_view kMainPictureHost = "cbu.localhost";
inline constexpr std::string_view kMarketHost = "market.localhost";
// Begins with a dot: a shop's own name goes in front.
inline constexpr std::string_view kShopHostSuffix = ".shop.localhost";

// The comparison is exact, so strip the port and lower-case the name first: "cbu.localhost:80"
// gives false.
inline bool is_picture_host(std::string_view host) {
  return host == kTaobaoPictureHost || host == kPictureHost || host == kMainPictureHost;
}

} // namespace kestrani::market
