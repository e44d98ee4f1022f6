// Options and log texts that try to make the program touch other files: a
// run opens, creates or deletes only the log, the report, the three screen
// files and TALMOR.ERR at their resolved paths, and never destroys a file
// it has open. Each case runs the binary and then lists the directory.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/run_harness.h"

namespace talmor {
namespace {

const std::string kDay = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";
// A log whose words look like options and paths.
const std::string kPathLikeLog =
    kDay + crlf({"! 12:00:00  /OUT=../../X /LOG=C:\\FD\\FD.LOG /BBS=\\ TALMOR.ERR",
                 "% 12:00:01  ..\\..\\ETC\\PASSWD /NODE=/. FD.LOG TALMOR.ANS"});
const std::string kOverflowLog =
    kDay + crlf({"+ 18:00:00  RING", "+ 18:00:04  CONNECT 2400",
                 "+ 18:00:06  Some BBS, 2:123/456",
                 "+ 18:01:00  From 2:123/456, 0:54, " + std::string(40, '9')});

struct Hostile {
  const char* name;
  std::string logName;   // where the log is written
  std::string log;
  std::string arguments;
  int status;
  std::set<std::string> files;  // every file and directory afterwards
  std::string kept;             // a file whose content must be the log
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.name; }

std::set<std::string> listing(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name =
        std::filesystem::relative(entry.path(), directory).string();
    if (name != "stdout.txt" && name != "stderr.txt") names.insert(name);
  }
  return names;
}

class SecurityTest : public testing::TestWithParam<Hostile> {};

TEST_P(SecurityTest, TouchesOnlyItsOwnFiles) {
  const Hostile& c = GetParam();
  RunHarness h;
  ::mkdir(h.path("BBS").c_str(), 0755);
  h.writeFile(c.logName, c.log);
  const std::string command = "cd '" + h.directory + "' && FD='" + h.directory +
                              "' " + TALMOR_BINARY + " '" + c.arguments +
                              "' </dev/null >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << h.readFile("stderr.txt");
  EXPECT_EQ(listing(h.directory), c.files);
  if (!c.kept.empty()) {
    EXPECT_EQ(h.readFile(c.kept), c.log);
  }
}

const Hostile kCases[] = {
    {"PathLikeLogText", "FD.LOG", kPathLikeLog, "/NP /NB", 0,
     {"BBS", "FD.LOG", "TALMOR.LOG"}, "FD.LOG"},
    {"PathLikeLogTextWithScreens", "FD.LOG", kPathLikeLog, "/BBS=BBS /NODE=1", 0,
     {"BBS", "BBS/TALMOR1.ANS", "BBS/TALMOR1.ASC", "BBS/TALMOR1.ASL", "FD.LOG",
      "TALMOR1.LOG"},
     "FD.LOG"},
    // A screen file that would replace the log or the report fails as a
    // file already open; the run's outputs are put in place all or none,
    // so neither the screens nor the report are.
    {"LogNamedAsTheAnsiScreen", "BBS/TALMOR.ANS", kDay, "/LOG=BBS\\TALMOR.ANS /BBS=BBS",
     1, {"BBS", "BBS/TALMOR.ANS", "TALMOR.ERR"}, "BBS/TALMOR.ANS"},
    {"ReportNamedAsTheAnsiScreen", "FD.LOG", kDay, "/OUT=BBS\\TALMOR.ANS /BBS=BBS", 1,
     {"BBS", "FD.LOG", "TALMOR.ERR"}, "FD.LOG"},
    // The error report would replace the log: refused. The run failed
    // while reading, so it leaves no report.
    {"LogNamedAsTheErrorReport", "TALMOR.ERR", kOverflowLog, "/LOG=TALMOR.ERR", 1,
     {"BBS", "TALMOR.ERR"}, "TALMOR.ERR"},
    // A node with a separator would make the names paths into another
    // directory: it is refused before anything is opened.
    {"NodeWithSeparators", "FD.LOG", kDay, "/BBS=BBS /NODE=\\.", 2,
     {"BBS", "FD.LOG"}, "FD.LOG"},
    {"NodeWithASlash", "FD.LOG", kDay, "/BBS=BBS /NODE=/X", 2,
     {"BBS", "FD.LOG"}, "FD.LOG"},
    {"BbsDirectoryWithParent", "FD.LOG", kDay, "/BBS=BBS\\..\\BBS", 0,
     {"BBS", "BBS/TALMOR.ANS", "BBS/TALMOR.ASC", "BBS/TALMOR.ASL", "FD.LOG",
      "TALMOR.LOG"},
     "FD.LOG"},
};

INSTANTIATE_TEST_SUITE_P(Runs, SecurityTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Hostile>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace talmor
