#include "platform/names.h"

#include <windows.h>

#include <string>

#include "platform/wide_win.h"

// 255 UTF-16 units a name; counted in bytes here, which is never fewer.
// MAX_PATH less its terminator for a file; a folder leaves room for a
// name of 8.3 characters behind it, as CreateDirectoryW demands.
NameRules names_of_host() { return {true, true, true, 255, MAX_PATH - 1, MAX_PATH - 13}; }

size_t names_full_length(const char* path) {
  std::wstring wide = win_path(path);
  DWORD n = wide.empty() ? 0 : GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  // The count includes the terminator; a path the host cannot make full
  // is as long as it is.
  return n > 0 ? n - 1 : wide.size();
}

// The file system's own comparison upper-cases each UTF-16 unit as the
// system's table says; names that are no text fall back to ASCII.
std::string names_fold_case(const std::string& name) {
  std::wstring wide = win_wide(name.c_str());
  if (wide.empty()) return names_ascii_upper(name);
  CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
  return win_utf8(wide);
}
