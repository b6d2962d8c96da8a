// safe_uts: guarded file, folder, command and text operations.
//
// Purpose.  Every file the program opens, measures, reads, writes or closes,
// every folder it makes or removes and every outside command it runs goes
// through the one utility object `safe_ut`.  Each `ok_` operation is the
// guarded form of a library call: when its check fails it raises through
// exut.throw_error (unit "safe_uts"); when it returns it has succeeded.
//
// Ownership and lifetime.  `safe_ut` is a static object constructed right
// after `exut` and destroyed right before it.  Its destructor removes the
// trace scratch path (when this run made it) and gathers this run's
// captured command output into "xNUL".
//
// Own files.  What the run makes for itself (capture files "xNUL_<n>",
// write probes "_<n>", the scratch base) is created exclusively, never
// through a link, under names unique to the run, and registered with the
// platform layer; at exit, after a raise or on a signal only registered
// paths are removed.  A user's file or link of such a name is never
// opened, truncated or deleted.
//
// Host.  The operations know nothing of the host: every system call goes
// through the platform layer (src/platform), which alone knows the host,
// its shell and its separators.  The units above (read buffer, string set,
// B-tree, notation, generators, driver) reach the host only through this
// object and exut (tools/check-layering keeps it so).  Paths may be written with '/' or '\'; the
// operations' own copies use the host's '/'.  Path copies are limited to
// 500 characters; a longer path raises instead of being cut.
//
// Commands.  Callers format a command into exut.command() and pass it to
// ok_system.  Any text from outside the program (a path, a folder name)
// goes into a command only through ok_quote, e.g.
//   snprintf(exut.command(), exec_ut::kCommandSize, "rm -rf %s/*",
//            safe_ut.ok_quote(root).c_str());
// The accepted command shapes are listed in platform/shell.h.
#ifndef TARVO_SAFE_UTS_SAFE_UTS_H_
#define TARVO_SAFE_UTS_SAFE_UTS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/fs_held_entry.h"
#include "platform/fs_relation.h"

// Set by the driver for the prefixes "showComm." and "traceMe.".
extern int show_commands_flag;

class safe_uts {
 public:
  safe_uts();
  ~safe_uts();
  safe_uts(const safe_uts&) = delete;
  safe_uts& operator=(const safe_uts&) = delete;

  // ---- files and descriptors
  char ok_is_a(const char* path);          // 'd' folder, 'f' file, 'n' none
  // True when the path names a regular file (links followed); asks only
  // for the status, so a FIFO or a device is never opened.
  bool ok_is_regular(const char* path);
  int ok_exists(const char* path);         // 1 or 0
  FILE* ok_fopen(const char* name, const char* mode);
  void ok_create(FILE*& f, const char* name);   // "w+"
  FILE* ok_new_file(const char* name);
  // Raises where ok_new_file would refuse the name itself (too long, once
  // expanded too, or holding "(null)"), so that a caller can refuse every
  // name of a tree before anything is removed.
  void check_file_name(const char* name);
  FILE* ok_create_path(char* path);        // may rewrite '\' to '/' in place
  void ok_fclose(FILE*& f, const char* file, int line);
  // mode: 'r','R','a','u','c','C'; kind: 'B' bytes, 't' text.  Returns -1
  // only for mode 'R' when the file cannot be opened.  The reading modes
  // 'r' and 'R' open regular files only and never wait on the way: a FIFO
  // or a device in the file's place fails to open (ENODEV).
  int ok_open(const char* path, char mode, char kind);
  void ok_close(int& fd, const char* file, int line);
  long ok_file_len(FILE* f);
  long ok_file_len(const char* name);      // -1 for a folder
  long ok_file_len(int fd);
  long ok_tell(int fd);
  int ok_read(int fd, void* buffer, int count);
  void ok_fwrite(FILE* f, const void* buffer, long count);
  void ok_write_record(int fd, long base, long n, int size, const void* from);
  // The same for a file that only the caller writes, so that it knows the
  // file's length `len` without asking the host; len is updated.
  void ok_write_record(int fd, long base, long n, int size, const void* from, long& len);
  void ok_read_record(int fd, long base, long n, int size, void* into);
  // True when fd is a plain file read up to its length, so that a reader
  // knows the end without a read that answers nothing; false for pipes and
  // terminals.  errno is left as it was.
  bool ok_at_end(int fd);

  // ---- folders as they stand
  // The names in a folder (without "." and ".."), sorted bytewise; a
  // missing folder has none.  False when the folder is there but cannot
  // be listed.  errno is left as it was.
  bool ok_folder_names(const char* dir, std::vector<std::string>* names);
  // How a folder stands to a place, both resolved through links and
  // compared by identity, never by spelling; a folder still to be made is
  // taken as it will be ("new/.." is the current folder).
  using Relation = FsRelation;  // kApart, kSame or kHolds
  // False, errno set, when a path cannot be resolved.
  bool ok_relation(const char* folder, const char* place, Relation* relation);

  // ---- spill files of the run (the B-tree's scratch files)
  // The per-user temporary folder (see platform_temp_dir).
  const char* ok_temp_dir();
  // Registers a file the run created exclusively, so that it is removed at
  // every end of the run even when its owner is never destroyed.
  // Creates the B-tree spill file `path` exclusively (as ok_open(path, 'C',
  // 'B')) and registers it as the run's own in one step, so that no ending
  // of the run comes between the two and leaves it behind; a file the
  // registry cannot take is removed again, and raises.
  int ok_open_spill(const char* path);
  // Closes fd unless it is 0 (none open) and sets it to 0; when `path` is
  // not null, removes that registered file and takes it out of the
  // registry, clearing errno.  Never raises: owners call it while a raise
  // unwinds.
  void ok_drop_spill(int& fd, const char* path);

  // ---- commands and folders
  void ok_system(const char* command);
  void ok_mkdir(const char* path);
  // Raises where ok_mkdir would refuse the folders of `path` by their
  // names alone (the whole path with its last part when `last_too`, else
  // the folders above that part), so that a caller can refuse every folder
  // of a tree before anything is removed.
  void check_folder_path(const char* path, bool last_too);
  void ok_remove(const char* path);
  void ok_new_dir(const char* path);
  unsigned ok_scratch_number(const char* base);
  // A path "<folder>/<n>" that does not exist, n a number of this run's own
  // naming (platform_unique_number), written into `out`: the name of a
  // B-tree's spill file.  The folder is made when missing.
  void ok_spill_name(const char* folder, char* out, size_t size);
  // Holds this run's lock and removes the capture files (current folder)
  // and spill files (temporary folder) that runs which have ended left
  // behind; never a file of a run that is alive, never a file whose run
  // left no lock.
  void ok_reclaim_leftovers();
  // The seconds a run waits for the lock of its code root: the environment
  // variable TARVO_LOCK_WAIT, a whole number from 0 to 604800 (one week),
  // or 600 when it is unset or empty.  Any other value raises (User:).
  long ok_lock_wait();
  // Holds one run per folder: opens the folder `path` (as the host names
  // it: no expansion), making it first when it is missing, holds it as the
  // code root (platform/fs.h: every later path spelled as `path` or below
  // it is reached from that handle, never through a link) and takes the
  // exclusive lock on that handle.  Waits for another holder up to
  // ok_lock_wait() seconds, printing one line when the wait begins; a wait that runs out, or a
  // folder that cannot be made, opened or locked, raises.  Answers the
  // descriptor that holds the lock.
  int ok_lock_folder(const char* path);
  // Lets go of the root held by ok_lock_folder and of its lock (fd becomes
  // -1; -1 is left alone).  Never raises: it runs while a raise unwinds,
  // and the host lets go at the end of the process anyway.  errno is left
  // as it was.
  void ok_unlock_folder(int& fd);
  // Walks the tree of the held root by handle, no link followed, and
  // answers whether one of its entries is `place` (links followed to find
  // it) or, `with_folders_above`, a folder on the path from the file
  // system's root to it: *where is then the entry's path relative to the
  // root ("." for the root itself) and *above whether it is such a folder
  // rather than the place.  A place or tree that cannot be read raises.
  bool ok_held_root_meets(const char* place, bool with_folders_above, std::string* where,
                          bool* above);
  // Walks the tree of the held root by handle (platform/fs.h: fs_held_walk),
  // no link followed and no other mount entered, the root first as ".",
  // then each folder's names in byte order with what a folder holds right
  // behind it; `visit` answers false to end the walk.  True when it ended
  // the walk.  A tree that cannot be read raises.
  using HeldEntry = FsHeldEntry;
  using HeldKind = FsHeldKind;
  bool ok_held_walk(const std::function<bool(const HeldEntry&)>& visit);
  // True when `path`, as an outside program resolves it, still names the
  // entry the held root holds under that spelling (always true for a path
  // outside the held root): what is handed to such a program by path.
  bool ok_path_names_held(const char* path);
  const char* ok_on_path(const char* name, int must, long size);
  void ok_msg_box(const char* text);
  // Waits for one key press when standard input is a terminal, the
  // console written out first; returns at once otherwise.
  void ok_wait_key();
  [[noreturn]] void ok_done(int code);
  // The one quoting function for outside text placed into a command line:
  // the text reads back as exactly one word, never as an option, a
  // redirection or a wildcard.
  static std::string ok_quote(const char* text);
  // Output of the last command that began with '?' (empty before one ran).
  const char* captured_text() const { return captured_.c_str(); }

  // ---- text operations
  const char* ok_find(const char* pattern, const char* text);
  const char* ok_in(char c, const char* text);
  const char* ok_last(const char* text, char c);
  const char* ok_after_last(const char* text, const char* pattern);
  char ok_upper(char c);
  const char* ok_getenv(const char* name);
  // target must hold 501 bytes: an expansion of 500 characters or more
  // raises before it is written past that.
  void expand_env(char* target, const char* source);
  // The code root as the run names it everywhere: its %NAME% references
  // expanded (NAME a run of ASCII letters, digits and '_'; an unset one
  // gives nothing), every other '%' an ordinary character, '\' turned into
  // '/'.  A result of 500 characters or more raises as expand_env does.
  std::string expand_root(const char* text);
  // Tells the path operations the code root, expanded by expand_root: a
  // path spelled as it or below it is taken as it is (its separators
  // turned), never expanded again, and the root's name is not checked
  // again by ok_mkdir, the guard having accepted it.
  void set_code_root(const char* expanded);
  int32_t ok_long(const char* text, const char* file, int line);
  // Inline: the notation reader asks it for the characters of every member.
  static bool is_name_char(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
      case '$': case '_':
      case 0x94: case 0x84: case 0x81: case 0x99: case 0x8E: case 0x9A: case 0xE1:
        return true;
      default:
        return false;
    }
  }

  // ---- how the host reads output names (platform/names.h)
  struct HostNames {
    bool ignores_case;   // "Shop.cs" and "shop.cs" are one file
    bool device_names;   // "nul.cs", "COM1.xsd", ... are devices
    bool drive_letters;  // "a:b" begins with a drive
    size_t longest_step; // bytes a name between separators may have
    size_t longest_file_path;    // characters of a full path the host still
    size_t longest_folder_path;  // removes (file, folder); 0: no limit
  };
  static HostNames host_names();
  // The key under which a host that ignores letter case finds `name`.
  static std::string fold_case(const std::string& name);
  // True when one path step (n bytes) is a device name on a host with
  // device names, with or without an extension, dots or blanks.
  static bool is_device_name(const char* step, size_t n);
  // True when one path step ends in a dot or a blank (not "." or ".."),
  // which a host with device names drops.
  static bool step_trails(const char* step, size_t n);
  // The characters of `path` made absolute, as the host counts them.
  static size_t full_length(const char* path);

  // ---- memory
  // Zero-filled memory straight from the host, for large long-lived
  // regions; null when refused.  Freed with free_pages and the same size.
  static void* alloc_pages(size_t bytes);
  static void free_pages(void* p, size_t bytes);
  // Tells the host that the pages of [p, p + bytes) will not be read again,
  // so that their memory can go back; advice only, never an error.
  static void discard_pages(void* p, size_t bytes);

  // ---- dumps
  void show_bytes(const char* caption, const void* bytes, unsigned count);

  // Count of read-buffer openings, counted by the read buffer.
  int rbuffer_openings = 0;

 private:
  // The gathering of captured command output at exit.
  void gather_captures();
  // Step "search-path check" of ok_system for the line's first word.
  void check_program(const char* line);
  // Steps of ok_system: running its line (a line that cannot be started
  // raises), then showing the error lines of its captured output.
  void run_line(const std::string& line, const std::string& given);
  void show_errors(const std::string& capture, bool keep_output);
  // Steps of ok_mkdir: the write probe of an existing folder, and the
  // making of one missing folder whose parent exists.
  void check_writable(const char* folder);
  void make_one_folder(const char* folder);
  // The files open through ok_fopen and the names they were opened by, so
  // that a failed write or close names its file.
  void note_open(FILE* f, const char* name);
  std::string forget_open(FILE* f);
  std::string name_of(FILE* f) const;
  // Explains the raise that follows: `what` of `name` failed with `err`.
  static void explain_failure(const char* what, const std::string& name, int err);
  // ok_mkdir on a path already expanded and with '/' separators (kept in
  // a buffer of kPathBuffer bytes), its beginning checked when
  // `check_name`; `given` is the path as the caller gave it, for the dumps.
  void make_folders(char* copy, const char* given, bool check_name);
  // A path as the operations take it: expanded by expand_env unless it
  // lies in the code root (set_code_root), separators turned into '/'.
  void expand_path(char* target, const char* source);
  bool in_code_root(const char* path) const;

  std::string code_root_;

  int nesting_ = 0;
  unsigned scratch_counter_ = 0;
  const char* hint_text_;
  long show_calls_ = 1;
  char found_[1024] = "";   // the answer of ok_on_path
  std::string captured_;
  std::vector<std::pair<FILE*, std::string>> open_files_;
};

extern safe_uts safe_ut;

// An array of n zero values of a plain type, in pages of its own: a large
// array written bit by bit needs no clearing pass, and takes large pages
// where the host has them.  Owns its pages; not copied.
template <class T>
class zeroed_array {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  zeroed_array() = default;
  zeroed_array(const zeroed_array&) = delete;
  zeroed_array& operator=(const zeroed_array&) = delete;
  ~zeroed_array() { release(); }

  // Drops what it held and holds n zero values; throws std::bad_alloc
  // when the host refuses the pages.
  void assign_zero(size_t n) {
    release();
    if (n == 0) return;
    void* p = safe_uts::alloc_pages(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    size_ = n;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  void release() {
    safe_uts::free_pages(data_, size_ * sizeof(T));
    data_ = nullptr;
    size_ = 0;
  }
  T* data_ = nullptr;
  size_t size_ = 0;
};

#endif  // TARVO_SAFE_UTS_SAFE_UTS_H_
