// A file that a run creates has the name the user typed; one that exists
// in another case is found and replaced; the names the program makes
// itself are upper case. Each case runs the binary and lists what is there.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "app/driver.h"
#include "failure/run_end.h"
#include "support/binary_run.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

const std::string kLog = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";
constexpr std::string_view kOld = "the old report\r\n";

std::set<std::string> listing(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (name != "stdout.txt" && name != "stderr.txt") names.insert(name);
  }
  return names;
}

struct Named {
  const char* name;
  std::string argument;                // "@" stands for the mailer directory
  std::vector<std::string> existing;   // files (ending "/": directories) before
  std::string report;                  // where the report is afterwards
  std::set<std::string> files;         // everything afterwards
};

void PrintTo(const Named& c, std::ostream* out) { *out << c.name; }

class OutputNamesTest : public testing::TestWithParam<Named> {};

TEST_P(OutputNamesTest, TheFileNamedIsTheFileWritten) {
  const Named& c = GetParam();
  RunHarness h;
  h.writeFile("FD.LOG", kLog);
  for (const std::string& name : c.existing) {
    if (name.back() == '/') {
      ASSERT_EQ(::mkdir(h.path(name).c_str(), 0755), 0);
    } else {
      h.writeFile(name, kOld);
    }
  }
  std::string argument = c.argument;
  if (const std::size_t at = argument.find('@'); at != std::string::npos) {
    argument.replace(at, 1, h.directory);
  }
  BinaryRun run;
  run.directory = run.fd = h.directory;
  run.arguments = {"/NP", argument};
  ASSERT_EQ(runBinary(run), kStatusCompleted) << h.readFile("stderr.txt");
  EXPECT_EQ(listing(h.directory), c.files);
  EXPECT_NE(h.readFile(c.report).find(" Produced on: "), std::string::npos) << c.report;
}

const Named kCases[] = {
    {"LowerCaseBareName", "/OUT=old.txt", {}, "old.txt", {"FD.LOG", "old.txt"}},
    {"MixedCaseBareName", "/out=Report.Txt", {}, "Report.Txt", {"FD.LOG", "Report.Txt"}},
    {"LowerCaseAbsolute", "/OUT=@/abs/new.txt", {"abs/"}, "abs/new.txt",
     {"FD.LOG", "abs", "abs/new.txt"}},
    {"MixedCaseRelative", "/OUT=.\\rel\\Name.Txt", {"rel/"}, "rel/Name.Txt",
     {"FD.LOG", "rel", "rel/Name.Txt"}},
    {"ExistingInAnotherCaseIsReplaced", "/OUT=report.txt", {"Report.TXT"}, "Report.TXT",
     {"FD.LOG", "Report.TXT"}},
    {"ExistingUpperCaseIsReplaced", "/OUT=report.txt", {"REPORT.TXT"}, "REPORT.TXT",
     {"FD.LOG", "REPORT.TXT"}},
    {"DirectoryPartInAnotherCase", "/OUT=SUB/New.log", {"sub/"}, "sub/New.log",
     {"FD.LOG", "sub", "sub/New.log"}},
    {"AbsoluteDirectoryInAnotherCase", "/OUT=@/SUB/new.log", {"Sub/"}, "Sub/new.log",
     {"FD.LOG", "Sub", "Sub/new.log"}},
    // The names the program makes stay upper case, the directory typed is found.
    {"DefaultName", "/nb", {}, "TALMOR.LOG", {"FD.LOG", "TALMOR.LOG"}},
    {"DefaultNameWithNode", "/node=ab", {}, "TALMORAB.LOG", {"FD.LOG", "TALMORAB.LOG"}},
    {"ScreensAndTheirDirectory", "/bbs=Screens", {"screens/"}, "TALMOR.LOG",
     {"FD.LOG", "TALMOR.LOG", "screens", "screens/TALMOR.ANS", "screens/TALMOR.ASC",
      "screens/TALMOR.ASL"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, OutputNamesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Named>& param) {
                           return std::string(param.param.name);
                         });

// The upper-cased paths still find the files of a lower-case directory.
TEST(PathResolver, UpperCasePathsFindLowerCaseFiles) {
  RunHarness h;
  const std::string directory = h.directory + "/fido";
  h.run.environment = {"FD=" + directory};
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  h.writeFile("fido/fd.log", "");
  EXPECT_EQ(Driver::execute(h.run), kStatusCompleted);
  std::string expected = directory + "/FD.LOG";
  for (char& c : expected) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(h.run.paths.inputLogPath, expected);
  const std::string report = h.readFile("fido/TALMOR.LOG");
  EXPECT_NE(report.find(" from " + h.run.paths.inputLogPath + "\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace talmor
