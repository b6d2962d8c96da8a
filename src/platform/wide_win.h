// wide_win: what the Windows files of the platform unit share.  The program
// keeps its texts as bytes (UTF-8 where they are not plain ASCII); the host
// takes wide characters.  Private to src/platform/.
#ifndef TARVO_PLATFORM_WIDE_WIN_H_
#define TARVO_PLATFORM_WIDE_WIN_H_

#include <windows.h>

#include <string>

// The text as wide characters: read as UTF-8 when it is valid UTF-8, else
// in the ANSI code page (the bytes a program of this host would have used
// with the narrow C library).
std::wstring win_wide(const char* text);
// The same for a path, with every '/' turned into '\'.
std::wstring win_path(const char* path);
// The same into a caller's buffer, without allocating (for the fault
// path); false when it does not fit.
bool win_path_to(const char* path, wchar_t* out, int capacity);
// Wide characters as UTF-8.
std::string win_utf8(const wchar_t* text, size_t n);
std::string win_utf8(const std::wstring& text);

// The errno value for a host error code (GetLastError).
int win_errno(DWORD error);
// Sets errno from GetLastError and answers -1.
int win_fail();

// The SID of the user running the program, as text ("S-1-5-21-..."), or
// empty when the host does not tell.
std::wstring win_user_sid();

// The identity of a file: its volume's serial number and its index there.
struct WinFileId {
  unsigned long long volume = 0;
  unsigned long long index = 0;
  bool operator==(const WinFileId& o) const { return volume == o.volume && index == o.index; }
};
// The identity of the file open as `h`.
bool win_file_id(HANDLE h, WinFileId* id);
// The identity of the file at `path`, following links; false (errno set)
// when it cannot be examined.
bool win_path_id(const std::wstring& path, WinFileId* id);

#endif  // TARVO_PLATFORM_WIDE_WIN_H_
