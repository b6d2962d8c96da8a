#include "platform/names.h"

#include <windows.h>

#include <string>

#include "platform/wide_win.h"

// 255 UTF-16 units a name; counted in bytes here, which is never fewer.
NameRules names_of_host() { return {true, true, true, 255}; }

// The file system's own comparison upper-cases each UTF-16 unit as the
// system's table says; names that are no text fall back to ASCII.
std::string names_fold_case(const std::string& name) {
  std::wstring wide = win_wide(name.c_str());
  if (wide.empty()) return names_ascii_upper(name);
  CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
  return win_utf8(wide);
}
