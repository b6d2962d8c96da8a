// tarvo_run: runs the program under test and reads what it wrote.
//
// The program under test is the one built beside the tests, unless the
// environment names another: TARVO_EXE (a cross-built tarvo.exe, say),
// started by TARVO_EXE_RUNNER when that is set (for instance "wine").
// TARVO_TEXT_CRLF=1 says that program writes text files with CR LF line
// ends.  Runs that depend on POSIX links, signals or locks name the
// program to run themselves (RunOptions::program below).
#ifndef TARVO_TESTS_SUPPORT_TARVO_RUN_H_
#define TARVO_TESTS_SUPPORT_TARVO_RUN_H_

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace tarvo_test {

struct TarvoOptions {
  // The program to start instead of the program under test (no runner).
  std::string program{};
  RunOptions run{};
};

// Runs the program with `words` behind its path in `dir`.  The sanitizers
// are told to leave the fault signals to the program, which insists on
// installing its own handlers.
ChildResult RunTarvo(const std::filesystem::path& dir, const std::vector<std::string>& words,
                     const TarvoOptions& options = {});

// The usual run of the end-to-end and golden tests: the program under
// test with one word, its standard output into a log file as a user keeps
// it.
ChildResult RunTarvoLogged(const std::filesystem::path& dir, const std::string& word);
ChildResult RunTarvoLogged(const std::filesystem::path& dir,
                           const std::vector<std::string>& words);

// The path of the program built beside the tests.
std::string BuiltTarvo();

// True when the program under test is a Windows build run through wine
// (tools/windows-ci.sh): the host rules of its names are Windows's.
bool ProgramIsWindows();

// How the program under test spells the folder `dir` in what it prints:
// as it is, or, under wine, as wine shows a host path (the drive Z: for
// the root, '\' between the names).
std::string ProgramPath(const std::filesystem::path& dir);

// A text file's bytes as the program under test writes it, given its text
// with '\n' line ends.
std::string HostText(const std::string& text);
// The text of a file that the program under test wrote, with '\n' line
// ends again.
std::string LfText(const std::string& bytes);

// xmllint's verdict on one file: empty when well-formed, else its words.
std::string XmllintProblems(const std::filesystem::path& file);
// What xmllint says against `schema` as an XML Schema ("" when it
// compiles), and against `instance` validated by it ("" when valid).
std::string SchemaProblems(const std::filesystem::path& schema);
std::string ValidationProblems(const std::filesystem::path& schema,
                               const std::filesystem::path& instance);

// Finds the given texts in `out`, each searched behind the one before;
// answers the end of the last one, or npos and the first one missing.
size_t FindInOrder(const std::string& out, const std::vector<std::string>& texts,
                   std::string* missing);

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_TARVO_RUN_H_
