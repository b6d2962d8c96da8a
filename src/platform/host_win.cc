// The Windows side of host.h.
//
// Host decisions:
//   - Environment names are matched without regard to letter case, the
//     host's own rule; values are handed out as UTF-8.
//   - The per-user temporary folder is "<GetTempPathW>\tarvo-<SID>", made
//     with an access list that grants the user alone, and used only when
//     it is a real folder (no junction or link) owned by the user.
//   - Standard output and error are written with WriteFile, byte for byte:
//     the console output is the same on every host.
#include "platform/host.h"
#include "platform/host_internal.h"

#include <aclapi.h>
#include <io.h>
#include <sddl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wide_win.h"

namespace {

HANDLE handle_of(int fd) {
  if (fd == 0) return GetStdHandle(STD_INPUT_HANDLE);
  if (fd == 1) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (fd == 2) return GetStdHandle(STD_ERROR_HANDLE);
  return (HANDLE)_get_osfhandle(fd);
}

// Owner of the folder is the user or the user's default owner (members of
// the administrators' group own what they make through that group).
bool owned_by_user(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS) {
    return false;
  }
  bool mine = false;
  HANDLE token = nullptr;
  if (owner != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
      DWORD size = 0;
      GetTokenInformation(token, kind, nullptr, 0, &size);
      std::vector<unsigned char> buf(size > 0 ? size : 1);
      if (size == 0 || !GetTokenInformation(token, kind, buf.data(), size, &size)) continue;
      PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid
                                   : reinterpret_cast<TOKEN_OWNER*>(buf.data())->Owner;
      if (EqualSid(owner, sid)) mine = true;
    }
    CloseHandle(token);
  }
  LocalFree(sd);
  return mine;
}

// Makes the folder with an access list that lets the user alone in; false
// when it neither exists nor could be made.
bool make_private_folder(const std::wstring& path, const std::wstring& sid) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
  std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  if (!sid.empty()) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &sa.lpSecurityDescriptor, nullptr);
  }
  bool made = CreateDirectoryW(path.c_str(), sa.lpSecurityDescriptor ? &sa : nullptr);
  DWORD error = GetLastError();
  if (sa.lpSecurityDescriptor != nullptr) LocalFree(sa.lpSecurityDescriptor);
  return made || error == ERROR_ALREADY_EXISTS;
}

}  // namespace

const char* platform_getenv(const char* name) {
  if (name == nullptr || *name == 0) return nullptr;
  std::wstring w = win_wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
  std::wstring value(n, L'\0');
  if (n > 0) value.resize(GetEnvironmentVariableW(w.c_str(), value.data(), n));
  std::string text = win_utf8(value);
  // Answers live for the whole process, as getenv's do: each distinct
  // value is kept once.
  static std::vector<char*>* kept = new std::vector<char*>();
  for (char* k : *kept) {
    if (text == k) return k;
  }
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text.c_str(), text.size() + 1);
  kept->push_back(copy);
  return copy;
}

const char* platform_temp_dir() {
  static char dir[600];
  if (dir[0] != 0) return dir;
  int saved = errno;
  strcpy(dir, ".");
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  std::wstring sid = win_user_sid();
  if (n > 0 && n <= MAX_PATH) {
    std::wstring path(base, n);
    if (path.back() != L'\\') path.push_back(L'\\');
    path += L"tarvo-" + (sid.empty() ? std::wstring(L"user") : sid);
    DWORD a = INVALID_FILE_ATTRIBUTES;
    if (make_private_folder(path, sid)) a = GetFileAttributesW(path.c_str());
    // An existing entry is used only when nobody else can have placed it:
    // a real folder of the user's, not a junction to somewhere else.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && owned_by_user(path)) {
      std::string text = win_utf8(path);
      if (text.size() < sizeof dir) memcpy(dir, text.c_str(), text.size() + 1);
    }
  }
  errno = saved;
  return dir;
}

bool platform_write_fd(int fd, const char* data, size_t n) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  while (n > 0) {
    DWORD chunk = n > (1u << 30) ? (1u << 30) : (DWORD)n;
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return false;
    data += written;
    n -= written;
  }
  return true;
}

// Only a console counts: the null device is a character device too, and
// nobody types into it.  errno and the host's last error stay as they were.
bool platform_isatty(int fd) {
  int saved = errno;
  DWORD last = GetLastError();
  HANDLE h = handle_of(fd);
  DWORD mode = 0;
  bool console = h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
  SetLastError(last);
  errno = saved;
  return console;
}

void* platform_alloc_pages(size_t bytes) {
  int saved = errno;
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  errno = saved;
  return p;
}

// The host's cache policy for written files is left as it is here.
bool StreamAdvice::written(size_t, int*) { return true; }

void platform_free_pages(void* p, size_t bytes) {
  int saved = errno;
  if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
  errno = saved;
}

void platform_discard_pages(void* p, size_t bytes) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uintptr_t page = info.dwPageSize;
  const uintptr_t from = ((uintptr_t)p + page - 1) / page * page;
  const uintptr_t to = ((uintptr_t)p + bytes) / page * page;
  if (p == nullptr || to <= from) return;
  int saved = errno;
  DWORD last = GetLastError();
  // The pages stay committed and reserved, their contents are dropped.
  VirtualAlloc((void*)from, to - from, MEM_RESET, PAGE_READWRITE);
  SetLastError(last);
  errno = saved;
}

bool platform_is_pipe(int fd) {
  int saved = errno;
  DWORD last = GetLastError();
  HANDLE h = handle_of(fd);
  bool pipe = h != INVALID_HANDLE_VALUE && h != nullptr && GetFileType(h) == FILE_TYPE_PIPE;
  SetLastError(last);
  errno = saved;
  return pipe;
}

long platform_process_id() { return (long)GetCurrentProcessId(); }

PLATFORM_IN_SIGNAL_HANDLER void platform_exit_now(int code) { _exit(code); }

PathKind platform_path_kind(const char* path) {
  DWORD a = GetFileAttributesW(win_path(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    int e = win_errno(GetLastError());
    errno = e;
    return (e == ENOENT || e == ENOTDIR) ? PathKind::kMissing : PathKind::kFailed;
  }
  return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kOther;
}

bool host_make_levels(const char* path) {
  std::wstring w = win_path(path);
  if (w.empty() || w.size() >= 1024) {
    errno = ENAMETOOLONG;
    return false;
  }
  for (size_t i = 1; i <= w.size(); ++i) {
    if (i < w.size() && w[i] != L'\\') continue;
    std::wstring part = w.substr(0, i);
    if (CreateDirectoryW(part.c_str(), nullptr)) continue;
    // Existing levels, drives and the names of shares are passed over.
    DWORD a = GetFileAttributesW(part.c_str());
    if (a == INVALID_FILE_ATTRIBUTES && i == w.size()) return win_fail() == 0;
  }
  return true;
}

// These two are also called from the fault path: no allocation, a fixed
// buffer.
void platform_unlink(const char* path) {
  int saved = errno;
  wchar_t wide[1024];
  if (win_path_to(path, wide, 1024)) DeleteFileW(wide);
  errno = saved;
}

void platform_remove_empty_folder(const char* path) {
  int saved = errno;
  wchar_t wide[1024];
  if (win_path_to(path, wide, 1024)) RemoveDirectoryW(wide);
  errno = saved;
}

// Leftovers of ended runs are not reclaimed on this host: no run holds a
// lock of its own here, so no later run tells an ended run from a live one.
bool platform_hold_run_lock() { return false; }

int platform_reclaim_leftovers(const char*, const char*) { return 0; }
