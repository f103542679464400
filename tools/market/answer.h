#pragma once

#include "core/bytes.h"

#include <string>

namespace kestrani::market {

// One HTTP answer before delivery (and before any fault is applied to it).
struct Answer {
  int status = 200;
  std::string content_type;
  Bytes body;
  // Sent as a Retry-After line (seconds) when 0 or more.
  int retry_after_seconds = -1;
};

inline Answer not_found(std::string what = "Not Found") {
  return {404, "text/html;charset=UTF-8",
          "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body><h1>404 " + what +
              "</h1></body></html>\n"};
}

} // namespace kestrani::market
