// Helpers of the end-to-end tests: a scratch folder per test, runs of the
// built program in it, and comparisons of output trees.
#ifndef TARVO_TESTS_E2E_E2E_SUPPORT_H_
#define TARVO_TESTS_E2E_E2E_SUPPORT_H_

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A fresh folder under the system's temporary folder, removed at the end
// unless TARVO_KEEP_TMP is set (to look at a failing run).
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (fs::temp_directory_path() / "tarvo-e2e-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    path_ = mkdtemp(buf.data());
  }
  ~ScratchDir() {
    if (getenv("TARVO_KEEP_TMP") == nullptr) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Run {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The program under test: TARVO_EXE when set (a cross-built tarvo.exe,
// say), else the one built beside the tests; TARVO_EXE_RUNNER, when set,
// is the command that starts it (for instance "wine").
inline std::string program_command() {
  const char* exe = getenv("TARVO_EXE");
  std::string cmd = shell_quoted(exe != nullptr && *exe ? exe : TARVO_EXE);
  const char* runner = getenv("TARVO_EXE_RUNNER");
  if (runner != nullptr && *runner) cmd = shell_quoted(runner) + " " + cmd;
  return cmd;
}

// True when the program under test writes text files with CR LF line ends
// (TARVO_TEXT_CRLF=1: a Windows build, whose text files are the host's).
inline bool text_crlf() {
  const char* v = getenv("TARVO_TEXT_CRLF");
  return v != nullptr && std::string(v) == "1";
}

// A text file's bytes as the program under test writes it, given its text
// with '\n' line ends.
inline std::string host_text(const std::string& text) {
  if (!text_crlf()) return text;
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The text of a file that the program under test wrote, with '\n' line
// ends again.
inline std::string lf_text(const std::string& bytes) {
  if (!text_crlf()) return bytes;
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

// How the program under test spells the folder `dir` in what it prints: as
// it is, or, under wine, as wine shows a host path (the drive Z: for the
// root, '\' between the names).
inline std::string program_path(const fs::path& dir) {
  const char* runner = getenv("TARVO_EXE_RUNNER");
  if (runner == nullptr || fs::path(runner).filename() != "wine") return dir.string();
  std::string s = "Z:" + dir.string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

// The program under test and `word` as an argument vector whose first
// word is a path (for execv).
inline std::vector<std::string> program_argv(const std::string& word) {
  const char* exe = getenv("TARVO_EXE");
  std::string program = exe != nullptr && *exe ? exe : TARVO_EXE;
  const char* runner = getenv("TARVO_EXE_RUNNER");
  if (runner != nullptr && *runner) return {"/usr/bin/env", runner, program, word};
  return {program, word};
}

// Runs the program under test with `word` in `dir`.  A sanitizer's report
// on standard error fails the calling test, whatever else it checks.
inline Run run_tarvo(const fs::path& dir, const std::string& word) {
  fs::path log = dir / ".tarvo-run.log";
  fs::path err_log = dir / ".tarvo-run.err";
  std::string cmd = "cd " + shell_quoted(dir.string()) + " && " +
                    program_command() + " " + shell_quoted(word) +
                    " > " + shell_quoted(log.string()) + " 2> " +
                    shell_quoted(err_log.string()) + " < /dev/null";
  int status = std::system(cmd.c_str());
  Run r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(log);
  r.err = read_file(err_log);
  fs::remove(log);
  fs::remove(err_log);
  if (r.err.find("Sanitizer") != std::string::npos ||
      r.err.find("runtime error:") != std::string::npos) {
    ADD_FAILURE() << "tarvo " << word << ":\n" << r.err;
  }
  return r;
}

// Every regular file under `root`, by path relative to it, with its bytes.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      files[fs::relative(e.path(), root).string()] = read_file(e.path());
    }
  }
  return files;
}

// Every folder under `root` (relative paths), empty ones included.
inline std::vector<std::string> folders(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
  }
  return out;
}

// xmllint's verdict on one file: empty when well-formed, else its words.
inline std::string xmllint_problems(const fs::path& file) {
  std::string cmd = "xmllint --noout " + shell_quoted(file.string()) + " 2>&1";
  std::string text;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "cannot run xmllint";
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (status != 0 && text.empty()) text = "xmllint failed";
  return status == 0 ? std::string() : text;
}

// Positions of the given texts in `out`, each searched behind the one
// before; npos for the first one missing.
inline size_t find_in_order(const std::string& out,
                            const std::vector<std::string>& texts,
                            std::string* missing) {
  size_t at = 0;
  for (const std::string& t : texts) {
    size_t p = out.find(t, at);
    if (p == std::string::npos) {
      *missing = t;
      return std::string::npos;
    }
    at = p + t.size();
  }
  return at;
}

}  // namespace e2e

#endif  // TARVO_TESTS_E2E_E2E_SUPPORT_H_
