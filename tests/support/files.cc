/*
 * Gives tests a scratch area inside the build tree and small helpers for files. ScratchRoot
 * creates the root once. ScratchDir makes a folder with a random name under it and removes it on
 * destruction unless TARVO_KEEP_TMP is set. InFolder changes the working directory for its
 * lifetime and then restores it. The remaining functions read, write, test for and list files,
 * passing std::error_code to most filesystem calls instead of letting them throw.
 */
#include "support/files.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#ifndef TARVO_TEST_TMP
#error "TARVO_TEST_TMP must name the scratch root inside the build tree"
#endif

namespace tarvo_test {

namespace fs = std::filesystem;

const fs::path& ScratchRoot() {
  // The lambda runs only on the first call; a failure to create the folder is ignored here.
  static const fs::path root = [] {
    fs::path p = TARVO_TEST_TMP;
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
  }();
  return root;
}

ScratchDir::ScratchDir() {
  static std::mt19937_64 rnd{std::random_device{}()};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // After 100 names that are all taken, path_ stays empty and the destructor removes nothing.
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = "tarvo-test-";
    // Eight draws from 36 characters give 36^8 possible names.
    for (int i = 0; i < 8; ++i) name += kLetters[rnd() % (sizeof kLetters - 1)];
    fs::path p = ScratchRoot() / name;
    std::error_code ec;
    // create_directory answers false for a name that is taken: each folder
    // is made by the one test that names it.
    if (fs::create_directory(p, ec)) {
      fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
      path_ = p;
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  if (path_.empty() || getenv("TARVO_KEEP_TMP") != nullptr) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

InFolder::InFolder(const fs::path& dir) {
  std::error_code ec;
  saved_ = fs::current_path(ec);
  // An empty saved_ tells the destructor to leave the working directory as it is.
  if (ec) saved_.clear();
  fs::current_path(dir, ec);
  entered_ = !ec;
}

InFolder::~InFolder() {
  std::error_code ec;
  if (!saved_.empty()) fs::current_path(saved_, ec);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  // The stream is closed before checking, so a failure in the final flush also shows in fail().
  return !out.fail();
}

bool PathExists(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling symlink still counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

std::map<std::string, std::string> FileTree(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::exists(root, ec)) return files;
  // This iterator is built without an error_code, so an error while walking throws, unlike the
  // exists check above.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Keys are paths relative to root, such as "a/b.txt", and each value holds the file's whole
    // contents.
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadFile(e.path());
  }
  return files;
}

std::vector<std::string> FolderTree(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // The order is whatever the directory iteration yields; the list is not sorted.
    if (e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
  }
  return out;
}

}  // namespace tarvo_test
