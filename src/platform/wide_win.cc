/*
 * Converts text between the program's narrow strings and the host's wide strings, turns host error
 * numbers into errno values, and identifies the current user and files. Narrow text is read as
 * UTF-8, or in the ANSI code page when it is not valid UTF-8; wide text always goes back out as
 * UTF-8. Paths also get each forward slash turned into a backslash. win_fail reads the thread's
 * last error, so it must come right after the failing host call, before another call replaces that
 * error.
 */
#include "platform/wide_win.h"

#include <sddl.h>

#include <cerrno>
#include <vector>

namespace {

// Converts n bytes of text (-1: up to and with the terminator); with a null
// `out`, only counts.  UTF-8 first, else the ANSI code page.
int to_wide(const char* text, int n, wchar_t* out, int capacity) {
  int got = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, n, out, capacity);
  // Bytes that are not valid UTF-8 make the strict first call return 0, so the same bytes are read
  // again in the ANSI code page.
  if (got <= 0) got = MultiByteToWideChar(CP_ACP, 0, text, n, out, capacity);
  return got;
}

void use_backslashes(wchar_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == L'/') p[i] = L'\\';
  }
}

}  // namespace

std::wstring win_wide(const char* text) {
  if (text == nullptr || *text == 0) return std::wstring();
  int len = (int)strlen(text);
  // The first call only counts and the second fills; passing len rather than -1 keeps the
  // terminator out, so "ab" gives n = 2 and a string of size 2.
  int n = to_wide(text, len, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out((size_t)n, L'\0');
  to_wide(text, len, out.data(), n);
  return out;
}

std::wstring win_path(const char* path) {
  std::wstring out = win_wide(path);
  use_backslashes(out.data(), out.size());
  return out;
}

bool win_path_to(const char* path, wchar_t* out, int capacity) {
  // With -1 the terminator is converted and counted as well, so out ends terminated; a capacity
  // too small fails both conversions and gives false.
  int n = to_wide(path, -1, out, capacity);
  if (n <= 0) return false;
  use_backslashes(out, (size_t)n);
  return true;
}

std::string win_utf8(const wchar_t* text, size_t n) {
  if (n == 0) return std::string();
  // Counts the UTF-8 bytes first, then converts into a string of exactly that size.
  int len = WideCharToMultiByte(CP_UTF8, 0, text, (int)n, nullptr, 0, nullptr, nullptr);
  if (len <= 0) return std::string();
  std::string out((size_t)len, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, (int)n, out.data(), len, nullptr, nullptr);
  return out;
}

std::string win_utf8(const std::wstring& text) { return win_utf8(text.data(), text.size()); }

namespace {

// What a host error means to the callers, which speak errno.  Errors not
// listed are EIO.
struct ErrorMeaning {
  DWORD error;
  int code;
};
constexpr ErrorMeaning kErrorMeanings[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    // A name the host cannot hold (a '<', '|' or '"' in it) names nothing.
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EACCES},
    {ERROR_CURRENT_DIRECTORY, EACCES},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_NEGATIVE_SEEK, EINVAL},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
};

}  // namespace

int win_errno(DWORD error) {
  for (const ErrorMeaning& m : kErrorMeanings) {
    if (m.error == error) return m.code;
  }
  return EIO;
}

int win_fail() {
  errno = win_errno(GetLastError());
  return -1;
}

std::wstring win_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  DWORD size = 0;
  // This sizing call fails by design; it only reports in size how large the buffer must be.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size > 0 ? size : 1);
  std::wstring text;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

bool win_file_id(HANDLE h, WinFileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  // win_fail has already set errno from the host's error here.
  if (!GetFileInformationByHandle(h, &info)) return win_fail(), false;
  id->volume = info.dwVolumeSerialNumber;
  // Joins the two halves: high 1 and low 2 give 0x100000002.
  id->index = ((unsigned long long)info.nFileIndexHigh << 32) | info.nFileIndexLow;
  return true;
}

bool win_path_id(const std::wstring& path, WinFileId* id) {
  // Backup semantics let a folder be opened as well as a file, and all three share modes let it
  // open while others hold it.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win_fail(), false;
  bool ok = win_file_id(h, id);
  CloseHandle(h);
  return ok;
}
