#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kestrani::ui {

// The engine keeps every text in UTF-8; Qt keeps it in UTF-16.
inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string utf8(const QString& text) {
  return text.toUtf8().toStdString();
}

} // namespace kestrani::ui
