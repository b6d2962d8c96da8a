// The Windows side of the command interpreter: see shell_host.h.
//
// Host decisions:
//   - NUL is the host's null device; PATH is split at ';'.
//   - Programs are started with CreateProcessW and a command line quoted
//     by the rules the host's C libraries read back (CommandLineToArgvW),
//     so that every word arrives as one argument, as written.  Only ".exe"
//     and ".com" files are started: the host would hand ".bat" and ".cmd"
//     files to cmd.exe, whose own reading of the line no quoting governs.
//   - A key is waited for only on a console.
#include <aclapi.h>
#include <conio.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/host.h"
#include "platform/shell_host.h"
#include "platform/wide_win.h"

namespace {

bool has_program_extension(const std::string& name) {
  if (name.size() < 4) return false;
  const char* ext = name.c_str() + name.size() - 4;
  return strcasecmp(ext, ".exe") == 0 || strcasecmp(ext, ".com") == 0;
}

// One argument as the host's C libraries read it back: quoted when it is
// empty or holds a blank, a tab or a quote; a quote inside gets a
// backslash, and the backslashes in front of a quote (or of the closing
// quote) are doubled.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      q.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      q.append(backslashes * 2 + 1, L'\\');
    } else {
      q.append(backslashes, L'\\');
    }
    q.push_back(arg[i]);
  }
  q.push_back(L'"');
  return q;
}

// The program's own name is read without backslash rules: it is quoted
// whole (a file name cannot hold a quote).
std::wstring command_line(const std::vector<std::string>& args) {
  std::wstring line = L"\"" + win_wide(args[0].c_str()) + L"\"";
  for (size_t i = 1; i < args.size(); ++i) {
    line.push_back(L' ');
    line += quote_argument(win_wide(args[i].c_str()));
  }
  return line;
}

HANDLE std_handle(int fd) {
  if (fd == 0) return GetStdHandle(STD_INPUT_HANDLE);
  if (fd == 1) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (fd == 2) return GetStdHandle(STD_ERROR_HANDLE);
  return (HANDLE)_get_osfhandle(fd);
}

std::string account_name(PSID sid) {
  if (sid == nullptr) return "?";
  wchar_t name[256], domain[256];
  DWORD name_len = 256, domain_len = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &name_len, domain, &domain_len, &use)) return "?";
  std::string text = win_utf8(domain, wcslen(domain));
  if (!text.empty()) text += "\\";
  return text + win_utf8(name, wcslen(name));
}

}  // namespace

const char* shell_host_null_device() { return "NUL"; }

char shell_host_path_list_separator() { return ';'; }

// A drive and its root (C:\ or C:/) or a share (\\server\share); C:x and
// \x depend on the current folder of a drive or on the current drive.
bool shell_host_absolute_folder(const std::string& folder) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  const char letter = (char)(folder.empty() ? 0 : folder[0] | 0x20);
  if (folder.size() >= 3 && letter >= 'a' && letter <= 'z' && folder[1] == ':' &&
      separator(folder[2])) {
    return true;
  }
  return folder.size() >= 3 && separator(folder[0]) && separator(folder[1]) &&
         !separator(folder[2]);
}

bool shell_host_names_folder(const std::string& name) {
  return name.find_first_of("/\\:") != std::string::npos;
}

std::vector<std::string> shell_host_program_files(const std::string& name) {
  if (has_program_extension(name)) return {name};
  return {name + ".exe", name + ".com"};
}

bool shell_host_can_run(const char* path) {
  DWORD a = GetFileAttributesW(win_path(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         has_program_extension(path);
}

bool shell_host_same_as_fd(const char* path, int fd) {
  int saved = errno;
  WinFileId a, b;
  HANDLE h = (HANDLE)_get_osfhandle(fd);
  bool same = h != INVALID_HANDLE_VALUE && win_file_id(h, &a) && win_path_id(win_path(path), &b) &&
              a == b;
  errno = saved;
  return same;
}

std::string shell_host_rights(const char* path, const FsStat& st) {
  std::wstring w = win_path(path);
  DWORD a = GetFileAttributesW(w.c_str());
  std::string flags;
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) flags += " directory";
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) flags += " link";
    if (a & FILE_ATTRIBUTE_READONLY) flags += " read-only";
    if (a & FILE_ATTRIBUTE_HIDDEN) flags += " hidden";
    if (a & FILE_ATTRIBUTE_SYSTEM) flags += " system";
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::string who = "?";
  if (GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &sd) == ERROR_SUCCESS) {
    who = account_name(owner);
    LocalFree(sd);
  }
  return std::string(path) + " owner " + who + (flags.empty() ? " file" : flags);
}

int shell_host_start(const char* program, const std::vector<std::string>& args, const int fds[3],
                     std::string* problem) {
  // The child inherits exactly its three standard handles: copies made
  // inheritable for it, while every handle the program opens itself is
  // made without inheritance (fs_win.cc).
  HANDLE self = GetCurrentProcess();
  HANDLE ends[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    HANDLE h = std_handle(fds[i] >= 0 ? fds[i] : i);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
      DuplicateHandle(self, h, self, &ends[i], 0, TRUE, DUPLICATE_SAME_ACCESS);
    }
  }
  STARTUPINFOW si;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ends[0];
  si.hStdOutput = ends[1];
  si.hStdError = ends[2];
  PROCESS_INFORMATION pi;
  memset(&pi, 0, sizeof pi);
  std::wstring line = command_line(args);
  std::wstring path = win_path(program);
  BOOL started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &si, &pi);
  DWORD error = GetLastError();
  for (HANDLE h : ends) {
    if (h != nullptr) CloseHandle(h);
  }
  if (!started) {
    int e = win_errno(error);
    if (e == ENOMEM) {
      errno = e;
      return -1;
    }
    *problem = strerror(e);
    errno = 0;
    return 0;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  errno = 0;
  return 0;
}

void shell_host_wait_key() {
  _getch();
}
