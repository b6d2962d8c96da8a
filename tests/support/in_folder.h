// in_folder: runs a stretch of a test with another current folder and puts
// the old one back (tests that change the current folder do it only in a
// fresh temporary folder, through this).  Also reads a whole file.
#ifndef TARVO_TESTS_SUPPORT_IN_FOLDER_H_
#define TARVO_TESTS_SUPPORT_IN_FOLDER_H_

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tarvo_test {

class InFolder {
 public:
  explicit InFolder(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) saved_ = buf;
    entered_ = chdir(dir.c_str()) == 0;
  }
  ~InFolder() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) saved_.clear();
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool entered() const { return entered_; }

 private:
  std::string saved_;
  bool entered_ = false;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_IN_FOLDER_H_
