// shell_host: the few things the command interpreter (shell_*.cc) does
// differently on each host: the null device, the search path, whether a
// file may be run, a file's owner and rights for cacls, and starting a
// child process.  shell_posix.cc and shell_win.cc implement it; the build
// picks one.  Private to src/platform/.
#ifndef TARVO_PLATFORM_SHELL_HOST_H_
#define TARVO_PLATFORM_SHELL_HOST_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/fs.h"

// The path a redirection to NUL opens.
const char* shell_host_null_device();

// The character that separates the folders of PATH.
char shell_host_path_list_separator();

// True when a folder of PATH is named from the root of the file system
// (/usr/bin; on Windows C:\tools or \\server\share), not from the
// current folder or the current drive; only such folders are searched.
bool shell_host_absolute_folder(const std::string& folder);

// True when a program name names a folder too ("bin/x"); such a name is
// taken as it stands and never looked up on PATH.
bool shell_host_names_folder(const std::string& name);

// The file names under which a bare program name is looked for, in order
// (the name itself where the host runs files without an extension).
std::vector<std::string> shell_host_program_files(const std::string& name);

// True when the user may run the file at `path` as a program.
bool shell_host_can_run(const char* path);

// True when `path` names the file open as descriptor `fd`.
bool shell_host_same_as_fd(const char* path, int fd);

// One line for cacls: who owns the path and what may be done with it
// (without the line end).
std::string shell_host_rights(const char* path, const FsStat& st);

// Starts `program` with the argument vector `args` (args[0] the name it
// was given), its standard streams 0, 1 and 2 taken from the descriptors
// in `fds` (-1: the program's own), and waits for it to end.  0 when it
// ran or could not be found or run (a message for the user is then in
// *problem); -1 with errno set when no process could be made at all.
int shell_host_start(const char* program, const std::vector<std::string>& args, const int fds[3],
                     std::string* problem);

// Waits for one key press; standard input is a terminal (a console), as
// the caller made sure.
void shell_host_wait_key();

#endif  // TARVO_PLATFORM_SHELL_HOST_H_
