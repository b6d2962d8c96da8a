// files: the scratch folders of the tests and the few file operations they
// share (whole files read and written, trees of files listed).
//
// Every scratch folder lives under one root inside the build tree (the
// compile definition TARVO_TEST_TMP; ctest also points TMPDIR there), so
// that a run of the program that removes more than it should can reach
// nothing but other tests' leftovers.
#ifndef TARVO_TESTS_SUPPORT_FILES_H_
#define TARVO_TESTS_SUPPORT_FILES_H_

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarvo_test {

// The root of every scratch folder, made when missing.
const std::filesystem::path& ScratchRoot();

// A fresh folder of its own (owner-only) under ScratchRoot(), removed with
// its contents at the end unless TARVO_KEEP_TMP is set (to look at a
// failing run).  path() is empty when no folder could be made.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs a stretch of a test with another current folder and puts the old
// one back (tests change the current folder only into a scratch folder).
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& dir);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool entered() const { return entered_; }

 private:
  std::filesystem::path saved_;
  bool entered_ = false;
};

// The bytes of a file; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Creates or empties `path` (and the folders above it) and writes the
// bytes; false when that fails.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes);
// True when something (a dangling link too) stands at `path`.
bool PathExists(const std::filesystem::path& path);
// Sets the environment variable `name` of this process to `value`.
void SetEnv(const char* name, const std::string& value);

// Every regular file under `root`, by path relative to it, with its bytes
// (empty when root is missing).
std::map<std::string, std::string> FileTree(const std::filesystem::path& root);
// Every folder under `root` (relative paths), empty ones included.
std::vector<std::string> FolderTree(const std::filesystem::path& root);

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_FILES_H_
