/*
 * Builds the command line for the program under test and starts it through RunProgram. The program
 * is an explicit one, else TARVO_EXE or the built one, optionally behind a runner started through
 * /usr/bin/env. Sanitizer settings are added to the child's environment. The other helpers convert
 * paths and line ends to what a wine or CR LF build writes, wrap xmllint checks, and match output
 * fragments in order.
 */
#include "support/tarvo_run.h"

#include <cstdlib>

#ifndef TARVO_EXE
#error "TARVO_EXE must name the program built beside the tests"
#endif

namespace tarvo_test {

namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both read as "".
std::string Env(const char* name) {
  const char* v = getenv(name);
  return v != nullptr ? v : "";
}

bool TextCrlf() { return Env("TARVO_TEXT_CRLF") == "1"; }

}  // namespace

std::string BuiltTarvo() { return TARVO_EXE; }

bool ProgramIsWindows() {
  // Only the runner's last name is compared, so any path ending in wine counts.
  return TextCrlf() || fs::path(Env("TARVO_EXE_RUNNER")).filename() == "wine";
}

ChildResult RunTarvo(const fs::path& dir, const std::vector<std::string>& words,
                     const TarvoOptions& options) {
  std::vector<std::string> argv;
  if (!options.program.empty()) {
    argv.push_back(options.program);
  } else {
    std::string program = Env("TARVO_EXE");
    if (program.empty()) program = BuiltTarvo();
    std::string runner = Env("TARVO_EXE_RUNNER");
    // With a runner, argv becomes for instance {"/usr/bin/env", "wine", "tarvo.exe", words...}.
    if (!runner.empty()) argv = {"/usr/bin/env", runner};
    argv.push_back(program);
  }
  argv.insert(argv.end(), words.begin(), words.end());
  RunOptions run = options.run;
  const std::string keep_out =
      "handle_segv=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:handle_sigbus=0";
  // An inherited value is kept and keep_out is appended after it. For example,
  // ASAN_OPTIONS=detect_leaks=0 becomes detect_leaks=0:handle_segv=0:... so the signal settings
  // come last. These entries go in front of any the caller put in options.run.env.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    std::string old = Env(name);
    run.env.insert(run.env.begin(), std::string(name) + "=" + (old.empty() ? "" : old + ":") +
                                        keep_out);
  }
  return RunProgram(argv, dir.string(), run);
}

ChildResult RunTarvoLogged(const fs::path& dir, const std::string& word) {
  return RunTarvoLogged(dir, std::vector<std::string>{word});
}

ChildResult RunTarvoLogged(const fs::path& dir, const std::vector<std::string>& words) {
  // Only out_to_file is set; the program and the rest of the run options keep their defaults.
  return RunTarvo(dir, words, {.run = {.out_to_file = true}});
}

std::string ProgramPath(const fs::path& dir) {
  // Under wine, /tmp/x becomes Z:\tmp\x.
  if (fs::path(Env("TARVO_EXE_RUNNER")).filename() != "wine") return dir.string();
  std::string s = "Z:" + dir.string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

std::string HostText(const std::string& text) {
  if (!TextCrlf()) return text;
  std::string out;
  for (char c : text) {
    // Every '\n' gains a '\r' in front, so input that already has "\r\n" would come out as
    // "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string LfText(const std::string& bytes) {
  if (!TextCrlf()) return bytes;
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A CR is dropped only when an LF follows it: "a\r\nb" gives "a\nb", while a lone '\r' stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

std::string XmllintProblems(const fs::path& file) {
  ChildResult r = RunProgram({"/usr/bin/env", "xmllint", "--noout", file.string()}, ".");
  if (r.exit_code() == 0) return "";
  std::string text = r.out + r.err;
  return text.empty() ? "xmllint failed" : text;
}

std::string SchemaProblems(const fs::path& schema) {
  // The schema validates itself as an instance: that fails (no element
  // of its own declares xs:schema), but only after the schema compiled,
  // and a schema that does not compile ends xmllint with 5.
  ChildResult r = RunProgram(
      {"/usr/bin/env", "xmllint", "--noout", "--schema", schema.string(), schema.string()}, ".");
  const std::string text = r.out + r.err;
  // Besides exit code 5, the text "parser error" means the schema file itself did not parse as
  // XML.
  if (r.exit_code() != 5 && text.find("parser error") == std::string::npos) return "";
  return text.empty() ? "xmllint failed" : text;
}

std::string ValidationProblems(const fs::path& schema, const fs::path& instance) {
  ChildResult r = RunProgram(
      {"/usr/bin/env", "xmllint", "--noout", "--schema", schema.string(), instance.string()}, ".");
  if (r.exit_code() == 0) return "";
  std::string text = r.out + r.err;
  return text.empty() ? "xmllint failed" : text;
}

size_t FindInOrder(const std::string& out, const std::vector<std::string>& texts,
                   std::string* missing) {
  size_t at = 0;
  // Each search starts at the end of the previous match. For out "abcabc" and texts {"bc", "a"},
  // "bc" is found at 1, then "a" at 3, and the call returns 4. An empty list returns 0. `missing`
  // is written only on a miss.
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

}  // namespace tarvo_test
