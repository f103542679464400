// An INI file's text: parsed, read, changed and written out, then parsed again;
// the value that was set must read back.

#include "core/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrani::IniFile ini = kestrani::IniFile::parse(text);
  (void)ini.get("main", "key");
  (void)ini.get("", "");
  ini.set("配置", "key", "value 1");
  const kestrani::IniFile again = kestrani::IniFile::parse(ini.to_text());
  if (again.get("配置", "key") != std::optional<std::string>("value 1"))
    std::abort();
  return 0;
}
