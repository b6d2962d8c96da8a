// The Windows side of the file-system seam (see fs.h for the contract).
//
// Host decisions:
//   - Paths are bytes to the program and wide characters to the host
//     (wide_win.h); '/' and '\' both separate folders.
//   - FsKind::kText is the host's text mode: reading turns CR LF into LF, and
//     writing, of descriptors and of streams opened without "b", turns LF
//     into CR LF, as text files are on this host.  FsKind::kBytes and "b" streams
//     take bytes as they are.
//   - Handles are made not inheritable: a child started by the command
//     interpreter gets its three standard streams and nothing else.
//   - A reparse point (a symbolic link or a junction) is a link: status
//     queries that do not follow links call it a link, removal removes the
//     link itself and never what it points to.
//   - The fault hook is for tests of the POSIX build; on this host no
//     call asks it.
#include "platform/fs.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>

#include "platform/fs_internal.h"
#include "platform/wide_win.h"

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_folder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Hands a handle to the C library as a descriptor with `crt_flags`
// (_O_TEXT or _O_BINARY, _O_RDONLY, _O_APPEND); the handle is closed when
// that fails.
int handle_to_fd(HANDLE h, int crt_flags) {
  int fd = _open_osfhandle((intptr_t)h, crt_flags);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

// Opens `path` with CreateFileW as a descriptor.  With `nofollow` a link at
// the name is refused (ELOOP) rather than followed.
int open_fd(const char* path, DWORD access, DWORD disposition, DWORD flags, bool truncate,
            bool nofollow, int crt_flags) {
  std::wstring w = win_path(path);
  if (is_folder(w)) {
    errno = EISDIR;
    return -1;
  }
  if (nofollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = CreateFileW(w.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win_fail();
  BY_HANDLE_FILE_INFORMATION info;
  if (nofollow && GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(h);
    errno = ELOOP;
    return -1;
  }
  // Devices (NUL) have no length to cut.
  if (truncate && GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
    int e = win_errno(GetLastError());
    CloseHandle(h);
    errno = e;
    return -1;
  }
  return handle_to_fd(h, crt_flags);
}

void fill_stat(DWORD attributes, unsigned long long size, bool links, FsStat* st) {
  if (links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    st->kind = FsEntry::kLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    st->kind = FsEntry::kFolder;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    st->kind = FsEntry::kOther;
  } else {
    st->kind = FsEntry::kFile;
  }
  st->size = (long long)size;
  st->mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u;
  if (st->kind == FsEntry::kFolder) st->mode |= 0111u;
  st->uid = 0;
  st->gid = 0;
}

// Removes one name that is not a folder to enter: a file, or a link of
// either kind.  A read-only file goes too, as rm -f takes it on POSIX.
int remove_one(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return RemoveDirectoryW(path.c_str()) ? 0 : win_fail();
  }
  if (DeleteFileW(path.c_str())) return 0;
  if (GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      SetFileAttributesW(path.c_str(), attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY) &&
      DeleteFileW(path.c_str())) {
    return 0;
  }
  return win_fail();
}

// The final path of `path` ("\\\\?\\" form), links followed unless
// `flags` holds FILE_FLAG_OPEN_REPARSE_POINT; empty (errno set) when it
// cannot be opened.
std::wstring final_path_of(const std::wstring& path, DWORD flags) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win_fail(), std::wstring();
  std::vector<wchar_t> buf(32768);
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), (DWORD)buf.size(), FILE_NAME_NORMALIZED);
  int e = n == 0 ? win_errno(GetLastError()) : 0;
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) {
    errno = e != 0 ? e : ENAMETOOLONG;
    return std::wstring();
  }
  return std::wstring(buf.data(), n);
}

int empty_folder(const std::wstring& dir);

// True when the entry `path` found in the folder whose identity is
// `folder` lies in that folder: the folder above the entry's final path
// (opened without following a link at the name) is that folder.  A link
// the host does not report as a reparse point (wine's) resolves to its
// target's final path and so lies elsewhere.  False with errno set when
// the entry cannot be examined (ENOENT when it is gone).
bool lies_in(const std::wstring& path, const WinFileId& folder) {
  std::wstring final_path = final_path_of(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (final_path.empty()) return false;
  size_t sep = final_path.find_last_of(L'\\');
  WinFileId above;
  if (sep == std::wstring::npos || !win_path_id(final_path.substr(0, sep), &above)) {
    errno = EXDEV;
    return false;
  }
  if (above == folder) return true;
  errno = EXDEV;
  return false;
}

// Removes a name found in a folder: a real folder with its content, and
// anything else (links included) as itself.
int remove_entry(const std::wstring& path, DWORD attributes) {
  bool real_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (!real_folder) return remove_one(path, attributes);
  if (empty_folder(path) != 0) return -1;
  return RemoveDirectoryW(path.c_str()) ? 0 : win_fail();
}

// Removes everything inside `dir`.  The folder is held open without
// FILE_SHARE_DELETE while its names are walked, so that it cannot be
// renamed or replaced (by a junction to elsewhere, say) in the meantime:
// the names below resolve inside it.  A folder that turns out to be a
// reparse point is not entered.
int empty_folder(const std::wstring& dir) {
  HANDLE pin = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (pin == INVALID_HANDLE_VALUE) return win_fail();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(pin, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(pin);
    errno = ENOTDIR;
    return -1;
  }
  WinFileId here;
  if (!win_file_id(pin, &here)) {
    int e = errno;
    CloseHandle(pin);
    errno = e;
    return -1;
  }
  int first_err = 0;
  WIN32_FIND_DATAW found;
  HANDLE walk = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (walk == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) first_err = win_errno(GetLastError());
  } else {
    do {
      const wchar_t* name = found.cFileName;
      if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
      // An entry that lies elsewhere is left alone: removing it would
      // remove what it leads to.
      const std::wstring entry = dir + L"\\" + name;
      if ((!lies_in(entry, here) || remove_entry(entry, found.dwFileAttributes) != 0) &&
          first_err == 0 && errno != ENOENT) {
        first_err = errno;
      }
    } while (FindNextFileW(walk, &found));
    FindClose(walk);
  }
  CloseHandle(pin);
  if (first_err != 0) {
    errno = first_err;
    return -1;
  }
  return 0;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

}  // namespace

namespace {
// Locks held, by the descriptor that stands for each.
struct FolderLock {
  int fd;
  HANDLE mutex;
  WinFileId id;
};
std::vector<FolderLock>& folder_locks() {
  static std::vector<FolderLock>* locks = new std::vector<FolderLock>();
  return *locks;
}

// A mutex lets the thread that owns it take it again; a folder this
// process has locked already counts as taken, as a second flock does on
// POSIX.
bool locked_here(const WinFileId& id) {
  for (const FolderLock& l : folder_locks()) {
    if (l.id == id) return true;
  }
  return false;
}

void release_folder_lock(int fd) {
  std::vector<FolderLock>& locks = folder_locks();
  for (size_t i = 0; i < locks.size(); ++i) {
    if (locks[i].fd != fd) continue;
    ReleaseMutex(locks[i].mutex);
    CloseHandle(locks[i].mutex);
    locks.erase(locks.begin() + (long)i);
    return;
  }
}
}  // namespace

// ------------------------------------------------------------ the held root
namespace {

// The held code root's identity (its descriptor is fs_held_fd()).
WinFileId held_id;

// Host decision: this host has no open relative to a folder handle in its
// documented interface, so a path below the held root is still resolved
// by name, but checked step by step first: each existing step must lie in
// the folder before it, starting from the held root's identity, so that a
// link or junction (reported or not) never leads out of the root.  A
// missing last step is allowed where it is about to be made.  True when
// the path is not under the held root at all.
bool held_path_sound(const char* path, bool last_may_be_missing) {
  std::string rest;
  if (fs_held_fd() < 0 || !fs_held_rest(path, &rest)) return true;
  std::vector<std::string> steps;
  if (!fs_held_steps(rest, &steps)) return false;
  std::string at(path, strlen(path) - rest.size());
  WinFileId folder = held_id;
  for (size_t i = 0; i < steps.size(); ++i) {
    at += "\\" + steps[i];
    std::wstring w = win_path(at.c_str());
    if (!lies_in(w, folder)) {
      return last_may_be_missing && i + 1 == steps.size() && errno == ENOENT;
    }
    if (i + 1 < steps.size() && !win_path_id(w, &folder)) return false;
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------ descriptors
int fs_open(const char* path, FsMode mode, FsKind kind) {
  if (kind != FsKind::kBytes && kind != FsKind::kText) {
    errno = EINVAL;
    return -1;
  }
  if (!held_path_sound(path, true)) return -1;
  const DWORD rw = GENERIC_READ | GENERIC_WRITE;
  int crt = kind == FsKind::kText ? _O_TEXT : _O_BINARY;
  switch (mode) {
    case FsMode::kRead:
      return open_fd(path, GENERIC_READ, OPEN_EXISTING, 0, false, false, crt | _O_RDONLY);
    case FsMode::kReadAppend:
      return open_fd(path, GENERIC_READ, OPEN_EXISTING, 0, false, false,
                     crt | _O_RDONLY | _O_APPEND);
    case FsMode::kUpdate: return open_fd(path, rw, OPEN_EXISTING, 0, false, false, crt);
    case FsMode::kCreate: return open_fd(path, rw, OPEN_ALWAYS, 0, true, false, crt);
    // A new file only: whatever stands at the name, a link included, makes
    // the open fail rather than be followed.
    case FsMode::kCreateNew: return open_fd(path, rw, CREATE_NEW, 0, false, true, crt);
    // The interpreter's redirections write only into files the run chose;
    // a link planted under such a name is refused, never followed.
    case FsMode::kWrite: return open_fd(path, GENERIC_WRITE, OPEN_ALWAYS, 0, true, true, crt);
    case FsMode::kWriteAppend:
      return open_fd(path, GENERIC_WRITE, OPEN_ALWAYS, 0, false, true, crt | _O_APPEND);
    default: errno = EINVAL; return -1;
  }
}

int fs_open_plain(const char* path, FsKind kind) {
  if (kind != FsKind::kBytes && kind != FsKind::kText) {
    errno = EINVAL;
    return -1;
  }
  std::wstring w = win_path(path);
  if (is_folder(w)) {
    errno = ENODEV;
    return -1;
  }
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win_fail();
  // Pipes, consoles and other devices are never read as designs.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    errno = ENODEV;
    return -1;
  }
  return handle_to_fd(h, (kind == FsKind::kText ? _O_TEXT : _O_BINARY) | _O_RDONLY);
}

long fs_read(int fd, void* buffer, long count) {
  if (count <= 0) return 0;
  return _read(fd, buffer, (unsigned)count);
}

long fs_write(int fd, const void* buffer, long count) {
  const char* p = static_cast<const char*>(buffer);
  long done = 0;
  while (done < count) {
    int w = _write(fd, p + done, (unsigned)(count - done));
    if (w < 0) return done;
    if (w == 0) {
      errno = ENOSPC;
      return done;
    }
    done += w;
  }
  return done;
}

long fs_seek(int fd, long offset, int whence) { return (long)_lseeki64(fd, offset, whence); }

// The C runtime has no positioned read or write: seek, then the plain call.
long fs_read_at(int fd, void* buffer, long count, long offset) {
  if (_lseeki64(fd, offset, SEEK_SET) != offset) return -1;
  return fs_read(fd, buffer, count);
}

long fs_write_at(int fd, const void* buffer, long count, long offset) {
  if (_lseeki64(fd, offset, SEEK_SET) != offset) return 0;
  return fs_write(fd, buffer, count);
}

bool fs_at_end(int fd) {
  int saved = errno;
  HANDLE h = (HANDLE)_get_osfhandle(fd);
  LARGE_INTEGER size;
  bool at_end = false;
  if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size)) {
    long long at = _telli64(fd);
    at_end = at >= 0 && at >= size.QuadPart;
  }
  errno = saved;
  return at_end;
}

int fs_close(int fd) {
  release_folder_lock(fd);
  return _close(fd);
}

// ------------------------------------------------------------ streams
FILE* fs_fopen(const char* path, const char* mode) {
  if (!held_path_sound(path, true)) return nullptr;
  bool update = strchr(mode, '+') != nullptr;
  int crt = strchr(mode, 'b') != nullptr ? _O_BINARY : _O_TEXT;
  int fd;
  switch (mode[0]) {
    case 'r':
      fd = open_fd(path, update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING, 0,
                   false, false, update ? crt : crt | _O_RDONLY);
      break;
    case 'w':
      fd = open_fd(path, update ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE, OPEN_ALWAYS, 0,
                   true, false, crt);
      break;
    case 'a':
      fd = open_fd(path, update ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE, OPEN_ALWAYS, 0,
                   false, false, crt | _O_APPEND);
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  if (fd < 0) return nullptr;
  FILE* f = _fdopen(fd, mode);
  int e = errno;
  if (f == nullptr) {
    _close(fd);
  } else {
    fs_give_large_buffer(f, mode);
  }
  errno = e;
  return f;
}

size_t fs_fwrite(const void* buffer, size_t count, FILE* f) { return fwrite(buffer, 1, count, f); }
int fs_fflush(FILE* f) { return fflush(f); }
int fs_fileno(FILE* f) { return _fileno(f); }

// ------------------------------------------------------------ status
int fs_stat(const char* path, FsStat* st) {
  HANDLE h = CreateFileW(win_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win_fail();
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info);
  int e = ok ? 0 : win_errno(GetLastError());
  CloseHandle(h);
  if (!ok) {
    errno = e;
    return -1;
  }
  unsigned long long size = ((unsigned long long)info.nFileSizeHigh << 32) | info.nFileSizeLow;
  fill_stat(info.dwFileAttributes, size, false, st);
  return 0;
}

int fs_lstat(const char* path, FsStat* st) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(win_path(path).c_str(), GetFileExInfoStandard, &data)) {
    return win_fail();
  }
  unsigned long long size = ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
  fill_stat(data.dwFileAttributes, size, true, st);
  return 0;
}

bool fs_missing(int err) { return err == ENOENT || err == ENOTDIR; }

// ------------------------------------------------------------ folders
int fs_mkdir(const char* path) {
  if (!held_path_sound(path, true)) return -1;
  return CreateDirectoryW(win_path(path).c_str(), nullptr) ? 0 : win_fail();
}

int fs_unlink(const char* path) {
  if (!held_path_sound(path, false)) return -1;
  std::wstring w = win_path(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return win_fail();
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0 && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    errno = EISDIR;
    return -1;
  }
  return remove_one(w, a);
}

int fs_remove_tree(const char* path) {
  if (!held_path_sound(path, false)) return -1;
  std::wstring w = win_path(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return win_fail();
  return remove_entry(w, a);
}

int fs_list(const char* dir, std::vector<std::string>* names) {
  names->clear();
  if (!held_path_sound(dir, false)) return -1;
  std::wstring w = win_path(dir);
  if (!is_folder(w)) {
    DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return win_fail();
    errno = ENOTDIR;
    return -1;
  }
  if (!w.empty() && w.back() != L'\\') w.push_back(L'\\');
  WIN32_FIND_DATAW found;
  HANDLE walk = FindFirstFileW((w + L"*").c_str(), &found);
  if (walk == INVALID_HANDLE_VALUE) {
    // A drive root without names answers "not found".
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : win_fail();
  }
  do {
    const wchar_t* name = found.cFileName;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
    names->push_back(win_utf8(name, wcslen(name)));
  } while (FindNextFileW(walk, &found));
  DWORD end = GetLastError();
  FindClose(walk);
  std::sort(names->begin(), names->end());
  if (end != ERROR_NO_MORE_FILES) {
    errno = win_errno(end);
    return -1;
  }
  return 0;
}

bool fs_getcwd(char* buffer, size_t capacity) {
  wchar_t wide[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, wide);
  std::string text = n > 0 && n < MAX_PATH * 4 ? win_utf8(wide, n) : std::string();
  if (text.empty() || text.size() >= capacity) {
    if (capacity > 0) buffer[0] = 0;
    errno = text.empty() ? win_errno(GetLastError()) : ERANGE;
    return false;
  }
  memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

int fs_chdir(const char* path) {
  return SetCurrentDirectoryW(win_path(path).c_str()) ? 0 : win_fail();
}

bool fs_same_file(const char* a, const char* b) {
  WinFileId ia, ib;
  int saved = errno;
  bool same = win_path_id(win_path(a), &ia) && win_path_id(win_path(b), &ib) && ia == ib;
  errno = saved;
  return same;
}

namespace {

// The full path the host makes of `path`: relative to the current folder,
// with "." and ".." steps taken by name, as the host's own calls take them.
std::wstring full_path(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return out;
}

// Where the root of a final path ("\\?\C:\..." or "\\?\UNC\host\share\...")
// ends: the part that is never cut.
size_t root_length(const std::wstring& p) {
  if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    size_t host_end = p.find(L'\\', 8);
    if (host_end == std::wstring::npos) return p.size();
    size_t share_end = p.find(L'\\', host_end + 1);
    return share_end == std::wstring::npos ? p.size() : share_end + 1;
  }
  if (p.compare(0, 4, L"\\\\?\\") == 0 && p.size() >= 7 && p[5] == L':') return 7;
  return p.size();
}

}  // namespace

// This host takes "." and ".." steps by name before it looks at the file
// system, so `folder` as it will be once made is its full path.
int fs_relation(const char* folder, const char* place, FsRelation* relation) {
  *relation = FsRelation::kApart;
  const int saved = errno;
  WinFileId outer;
  std::string rest;
  if (fs_held_fd() >= 0 && fs_held_rest(folder, &rest)) {
    std::vector<std::string> steps;
    if (!fs_held_steps(rest, &steps)) return -1;
    if (!steps.empty()) {
      if (!held_path_sound(folder, false)) return -1;
      if (!win_path_id(full_path(win_path(folder)), &outer)) return -1;
    } else {
      outer = held_id;  // the folder held, not what its path names by now
    }
  } else if (!win_path_id(full_path(win_path(folder)), &outer)) {
    if (!fs_missing(errno)) return -1;
    errno = saved;
    return 0;
  }
  // The place's final path: links and junctions resolved as the host
  // resolves them, so that each step up is a real folder above it.
  std::wstring p = final_path_of(win_path(place), 0);
  if (p.empty()) return -1;
  const size_t root = root_length(p);
  for (bool first = true;; first = false) {
    WinFileId id;
    if (!win_path_id(p, &id)) return -1;
    if (id == outer) {
      *relation = first ? FsRelation::kSame : FsRelation::kHolds;
      errno = saved;
      return 0;
    }
    if (p.size() <= root) {
      errno = saved;
      return 0;
    }
    size_t sep = p.find_last_of(L'\\');
    p = sep == std::wstring::npos || sep < root ? p.substr(0, root) : p.substr(0, sep);
  }
}

// Host decision: byte-range locks (LockFileEx) are for files, and the host
// has no lock on a folder itself.  A named mutex stands in, named by the
// folder's identity (volume serial number and file index), so that every
// spelling of one folder, links and junctions resolved and letter case
// aside, meets the same lock; the host lets go of it when the process ends.
int fs_lock_fd(int fd, long wait_ms, const std::function<void()>& on_wait) {
  HANDLE dir = (HANDLE)_get_osfhandle(fd);
  WinFileId id;
  if (dir == INVALID_HANDLE_VALUE || !win_file_id(dir, &id)) return -1;
  wchar_t name[96];
  swprintf(name, 96, L"Global\\tarvo-folder-%llx-%llx", id.volume, id.index);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return win_fail();
  auto attempt = [&] {
    if (locked_here(id)) return 0;
    DWORD r = WaitForSingleObject(mutex, 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return 1;
    if (r == WAIT_TIMEOUT) return 0;
    errno = win_errno(GetLastError());
    return -1;
  };
  if (fs_wait_for_lock(attempt, wait_ms, on_wait) != 0) {
    int e = errno;
    CloseHandle(mutex);
    errno = e;
    return -1;
  }
  folder_locks().push_back({fd, mutex, id});
  return 0;
}

namespace {

// A folder opened as a descriptor; `share` without FILE_SHARE_DELETE keeps
// it from being renamed or removed while it is open.
int open_folder_fd(const char* path, DWORD share) {
  HANDLE dir = CreateFileW(win_path(path).c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                           share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return win_fail();
  if (!is_folder(win_path(path))) {
    CloseHandle(dir);
    errno = ENOTDIR;
    return -1;
  }
  return handle_to_fd(dir, _O_RDONLY);
}

}  // namespace

int fs_lock_folder(const char* path, long wait_ms, const std::function<void()>& on_wait) {
  int fd = open_folder_fd(path, kShareAll);
  if (fd < 0) return -1;
  if (fs_lock_fd(fd, wait_ms, on_wait) == 0) return fd;
  int e = errno;
  _close(fd);
  errno = e;
  return -1;
}

int fs_hold_root(const char* path) {
  fs_release_root();
  int fd = open_folder_fd(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (fd < 0) return -1;
  if (!win_file_id((HANDLE)_get_osfhandle(fd), &held_id)) {
    int e = errno;
    _close(fd);
    errno = e;
    return -1;
  }
  fs_set_held(fd, path);
  return fd;
}

void fs_close_held(int fd) { fs_close(fd); }

namespace {

// The walk of fs_held_walk below the folder `dir` (its path relative to
// the root is `at`).  Reparse points are not entered; a folder met twice
// (through a link the host does not report) is entered once.
int walk_below(const std::wstring& dir, const std::string& at, std::vector<WinFileId>* seen,
               const std::function<bool(const FsHeldEntry&)>& visit) {
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : win_fail();
  }
  struct Named {
    std::string utf8;
    std::wstring name;
    DWORD attributes;
  };
  std::vector<Named> names;
  do {
    const wchar_t* name = found.cFileName;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
    names.push_back({win_utf8(name, wcslen(name)), name, found.dwFileAttributes});
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
  std::sort(names.begin(), names.end(),
            [](const Named& a, const Named& b) { return a.utf8 < b.utf8; });
  for (const Named& n : names) {
    const std::wstring entry = dir + L"\\" + n.name;
    HANDLE h = CreateFileW(entry.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;
      return win_fail();
    }
    WinFileId id;
    bool ok = win_file_id(h, &id);
    CloseHandle(h);
    if (!ok) return -1;
    const DWORD a = n.attributes;
    FsHeldEntry held;
    held.path = at + n.utf8;
    held.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FsHeldKind::kLink
                : (a & FILE_ATTRIBUTE_DIRECTORY) != 0    ? FsHeldKind::kFolder
                                                         : FsHeldKind::kFile;
    held.id = {id.volume, id.index};
    held.other_mount = id.volume != held_id.volume;
    if (!visit(held)) return 1;
    if (held.kind != FsHeldKind::kFolder || held.other_mount) continue;
    if (std::find(seen->begin(), seen->end(), id) != seen->end()) continue;
    seen->push_back(id);
    int result = walk_below(entry, held.path + "/", seen, visit);
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace

bool fs_held_path_agrees(const char* path) {
  const int saved = errno;
  const bool sound = held_path_sound(path, false);
  errno = saved;
  return sound;
}

int fs_id_chain(const char* path, std::vector<FsId>* ids) {
  ids->clear();
  std::wstring p = final_path_of(win_path(path), 0);
  if (p.empty()) return -1;
  const size_t root = root_length(p);
  for (;;) {
    WinFileId id;
    if (!win_path_id(p, &id)) return -1;
    ids->push_back({id.volume, id.index});
    if (p.size() <= root) return 0;
    size_t sep = p.find_last_of(L'\\');
    p = sep == std::wstring::npos || sep < root ? p.substr(0, root) : p.substr(0, sep);
  }
}

int fs_held_walk(const std::function<bool(const FsHeldEntry&)>& visit) {
  if (fs_held_fd() < 0) {
    errno = EBADF;
    return -1;
  }
  if (!visit({".", FsHeldKind::kFolder, {held_id.volume, held_id.index}, false})) return 1;
  std::wstring root = final_path_of(win_path(fs_held_spelling().c_str()), 0);
  if (root.empty()) return -1;
  WinFileId id;
  if (!win_path_id(root, &id) || !(id == held_id)) {
    errno = EXDEV;  // the path no longer names the held folder
    return -1;
  }
  std::vector<WinFileId> seen{held_id};
  return walk_below(root, "", &seen, visit);
}

void fs_pause_ms(long ms) { Sleep((DWORD)ms); }

// Besides ".", ".." and last parts of those names: the root of the
// current drive ("\"), a drive ("c:", "c:\") and a share ("\\host\share").
bool fs_is_dot_or_root(const char* path) {
  std::string p = path;
  while (p.size() > 1 && is_sep(p.back())) p.pop_back();
  if (p.size() == 1 && is_sep(p[0])) return true;
  if (p.size() == 2 && p[1] == ':') return true;
  if (p.size() == 3 && p[1] == ':' && is_sep(p[2])) return true;
  if (p.size() > 2 && is_sep(p[0]) && is_sep(p[1])) {
    size_t host_end = p.find_first_of("/\\", 2);
    if (host_end == std::string::npos || p.find_first_of("/\\", host_end + 1) == std::string::npos) {
      return true;
    }
  }
  size_t sep = p.find_last_of("/\\");
  std::string last = sep == std::string::npos ? p : p.substr(sep + 1);
  return last == "." || last == "..";
}
