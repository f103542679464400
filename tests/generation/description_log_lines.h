#pragma once

// The operation log lines the description step writes, as the tests of that
// step expect them: worker 2 on item 3 of 10, at the fixed clock's time.

#include "support/fakes.h"

#include <string>

namespace kestrani::test {

inline std::string line(const std::string& message) {
  return kFixedTimeText + message;
}

inline const std::string kStartLine = line("线程：2  开始获取 第：3/10  个宝贝   描述信息！");
inline const std::string kDoneLine = line("线程：2  成功获取 第：3/10  个宝贝   描述信息！");

inline std::string picture_line(int i, int count) {
  return line(" 线程：2  正在下载第:3/10 个宝贝 描述图片 " + std::to_string(i) + "/" +
              std::to_string(count));
}

inline std::string failure_line(const std::string& what, int i, int count) {
  return line(" 线程：2  第:3/10 个宝贝 描述图片 字节集为0 " + what + " " + std::to_string(i) +
              "/" + std::to_string(count));
}

} // namespace kestrani::test
