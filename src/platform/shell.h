// shell: the command interpreter.  The only code that knows how the host
// runs commands.  No line ever reaches /bin/sh or any other shell parser:
// the line is split into words here, the few tools the program relies on
// are carried out in this process, and any other program is started with
// posix_spawn and an argument vector.
//
// Line grammar (all the program forms):
//   words separated by blanks or tabs.  '...' quotes everything up to the
//   next '; "..." likewise up to the next ".  A quote without its partner is
//   an ordinary character.  The backslash is an ordinary character; in the
//   arguments of the tools carried out here it is a path separator like
//   '/' (the program's paths may be written with either).  '$', '`', ';', '|', '&', '(' and ')' are
//   ordinary characters: there are no substitutions, lists or pipes.
//   Unquoted redirections, processed left to right like the original
//   host's interpreter:  [n]> target   [n]>> target   [n]>&m   < target
//   with n, m in 0..2; the target NUL (any letter case) is /dev/null.
//   An unquoted '*' in the last part of a word (after its last '/') is a
//   wildcard over that folder's names, hidden names included; a word that
//   matches nothing stays as written.  A quoted '*' is a plain character.
//   A word with any quoted part is never an option: "rm -rf '-x'" removes
//   the path -x; such words handed to outside programs get "./" in front
//   when they begin with '-'.
//
// Accepted command shapes (the first word is matched without regard to
// letter case) and what they do:
//   rm [-r|-f|-rf|-fr|-R] [--] PATH...   removes files, links and folder
//       trees itself; never follows a link inside a tree; refuses ".",
//       ".." and "/".  "rm -rf 'root'/*" empties root, hidden names too.
//   mkdir PATH... | md PATH...   makes folders with their missing parents.
//   DEL PATTERN... | erase ...   deletes the matching files (not folders).
//   dir [PATH...]                lists folders on standard output.
//   cls                          clears a terminal screen.
//   cat FILE...                  copies files to standard output; a file
//       that is the output target itself is skipped.
//   grep TEXT FILE...            shows the lines that contain TEXT.
//   cacls PATH...                shows owner, group and permission bits.
//   can_stat PATH...             examines the path; says something only
//       when it cannot.
//   NAME.vbs                     a message-box script of the form
//       msgBox "text": the text is written to standard error.
//   any other PROGRAM ARG...     started from PATH (or the path given)
//       with the words as its argument vector; a program not found gets
//       "'%s' is not recognized as a program on PATH" on error output.
//       The pretty-printer pretty is such a program; its arguments get the
//       separator conversion of the tools above.
//
// Output of the tools this module carries out goes through the console
// writer (standard output) or the redirection targets; the console writer
// is flushed before any child runs.  Exit statuses are not examined.
#ifndef TARVO_PLATFORM_SHELL_H_
#define TARVO_PLATFORM_SHELL_H_

#include <cstddef>
#include <string>

// The one quoting function: the answer, placed in a line, reads back as
// exactly `text` as one word (or part of one), with no wildcard, no
// redirection and never as an option.
std::string shell_quote(const char* text);
// The same into a caller's buffer; false (buffer emptied) when too small.
bool shell_quote_to(char* out, size_t capacity, const char* text);

// Index of the first (or, with `last`, the last) occurrence of c outside
// quotes, or -1.  A '>' inside a quoted path is no redirection.
long shell_find_unquoted(const char* line, char c, bool last);

// Carries out one line.  0 when it was carried out, whatever the command
// did; -1 with errno set when the host could not start it at all (no
// process could be made).
int shell_run(const char* line);

// True for the words this module carries out itself (see above).
bool shell_is_builtin(const char* word);

// Looks a file up in the current folder and then in the folders of PATH.
// With `executable`, only files the user may run count.  On success the
// full path is written to out.
bool shell_find(const char* name, bool executable, char* out, size_t capacity);

// The console writer lives above this layer; its owner hands it down so
// that the tools' standard output joins the program's own, in order, and so
// that it is flushed before a child writes to descriptor 1.  Until then
// output goes straight to descriptor 1.
void shell_set_console(void (*write)(const char* text, size_t n), void (*flush)());

// Waits for one key press, only when standard input is a terminal.
void shell_wait_key();

#endif  // TARVO_PLATFORM_SHELL_H_
