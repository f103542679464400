#pragma once

#include "core/app_state.h"
#include "support/market_process.h"

#include <vector>

namespace kestrani::test {

// The credentials in the configuration document of a market started with
// "--key-head 0 --secret-head 0", where the stored credentials are the
// credentials. Empty when the document cannot be read or an entry lacks its
// key or secret.
std::vector<ApiCredential> market_credentials(const MarketProcess& market);

} // namespace kestrani::test
