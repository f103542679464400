/*
 * A fixed-window counter whose window opens with the first request after the last one ran out, not
 * at set times, and whose changing state is read and written under mutex_.
 */
#include "market/page_wall.h"

namespace kestrani::market {

bool PageWall::admit(Clock::time_point now) {
  if (limit_ <= 0)
    return true;
  std::lock_guard lock(mutex_);
  if (!started_ || now - window_start_ >= window_) {
    started_ = true;
    window_start_ = now;
    count_ = 0;
  }
  // Refused requests are not counted and do not prolong the window.
  if (count_ >= limit_)
    return false;
  ++count_;
  return true;
}

void PageWall::reset() {
  std::lock_guard lock(mutex_);
  started_ = false;
  count_ = 0;
}

Answer verification_page() {
  return {200, "text/html;charset=UTF-8",
          "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>验证码拦截</title></head>"
          "<body><div id=\"nocaptcha\" class=\"nc-container\" "
          "data-action=\"/_____tmd_____/punish\">亲，访问受限了，请拖动下方滑块完成验证"
          "</div></body></html>\n"};
}

} // namespace kestrani::market
