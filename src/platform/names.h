// names: what the host makes of a file name beyond its bytes.
//
// Purpose.  Some hosts read names that other hosts take as ordinary: a
// host may compare names without regard to letter case ("Shop.cs" and
// "shop.cs" are one file), keep device names in every folder ("nul.cs" is
// the null device), or read "x:" at the start of a path as a drive.  The
// callers ask here what the host does and decide whether a name is
// refused, or written with a warning for the hosts that would misread it.
//
// Contract.  Pure queries: no file is touched, nothing fails.
#ifndef TARVO_PLATFORM_NAMES_H_
#define TARVO_PLATFORM_NAMES_H_

#include <cstddef>
#include <string>

// The rules of the host the program runs on.
struct NameRules {
  bool ignores_case;    // names that differ only in letter case are one file
  bool device_names;    // CON, PRN, AUX, NUL, COM1-9, LPT1-9 are devices
  bool drive_letters;   // "x:" at the start of a path names a drive
  size_t longest_step;  // bytes one name between separators may have
  // Characters of a full path (from the drive or share on) whose file, or
  // folder, the host's ordinary calls still open and remove; 0: no limit
  // below the program's own.
  size_t longest_file_path;
  size_t longest_folder_path;
};
NameRules names_of_host();

// The characters of `path` made absolute from the current folder, as the
// host counts them for longest_file_path (UTF-16 units on Windows); on a
// host without such a limit, its bytes.
size_t names_full_length(const char* path);

// The key under which a case-insensitive host finds `name`: on such a host
// its own upper case; elsewhere the ASCII upper case, which every such
// host applies at least.
std::string names_fold_case(const std::string& name);

// True when the path step `step` (n bytes, no separator) names a device on
// a host with device names: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9,
// LPT0-LPT9, or COM and LPT with a superscript 1, 2 or 3 (UTF-8, or the one
// byte of the Western ANSI code page), in any letter case, alone or
// followed by an extension, dots or blanks ("nul", "Com1.cs", "aux .xsd",
// "con.", "conin$.cs", "COM\xC2\xB9").
bool names_is_device(const char* step, size_t n);

// True when the path step ends with a dot or a blank (other than the steps
// "." and ".."): a host with device names drops them, so that "a.." and
// "a " are the file "a".
bool names_step_trails(const char* step, size_t n);

// The ASCII upper case of a name: the part of every case-insensitive
// host's folding that needs no table (shared by the host files).
std::string names_ascii_upper(const std::string& name);

#endif  // TARVO_PLATFORM_NAMES_H_
