#pragma once

#include "market/answer.h"
#include "market/catalogue.h"
#include "market/faults.h"
#include "market/open_api.h"

#include <string_view>

namespace kestrani::market {

// The three picture hosts: real picture bytes for every picture the catalogue
// references, 404 for anything else, and the misbehaving pictures (flaky,
// HTML error page, size query) as their PictureBehaviour says.
class PictureHosts {
public:
  explicit PictureHosts(const Catalogue& catalogue) : catalogue_(catalogue) {}

  // path: the decoded request path (bytes as they came after %XX decoding).
  Answer answer(std::string_view host, std::string_view path, const QueryParams& params);
  void reset() { flaky_.reset(); }

private:
  const Catalogue& catalogue_;
  RequestCounter flaky_;
};

} // namespace kestrani::market
