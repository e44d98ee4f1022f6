/*
 * Runs command tails through CommandLine and compares what comes out: option values, message lines
 * and their streams, rows of the screen, exit status, waits and bells. Most tests walk a table of
 * cases with a fresh TextScreen, console and Options for each, since screen rows, recorded
 * messages and options would otherwise carry over from case to case. A run that ends early is seen
 * as a thrown ProgramEnd, which the tests catch and turn into a status. The last groups check the
 * cutting of long options, where the tail and its typed spelling must lose the same characters.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "failure/run_end.h"
#include "platform/signals.h"
#include "platform/text_screen.h"
#include "support/scripted_console.h"

namespace talmor {
namespace {

// Notes how many message lines had been handed over at each wait and bell.
class RecordingConsole : public ScriptedConsole {
 public:
  // The count is taken before the base class acts, so an entry of 24 means that 24 lines had been
  // handed over when the wait began.
  int waitKey() override {
    waitsAfter.push_back(messages.size());
    return ScriptedConsole::waitKey();
  }
  void bell() override {
    bellsAfter.push_back(messages.size());
    ScriptedConsole::bell();
  }
  std::vector<std::size_t> waitsAfter;
  std::vector<std::size_t> bellsAfter;
};

// Rows and columns count from 1, and the row is read as 80 cells. Trailing blanks are cut because
// unused cells and blanks written at the end of a line look the same, so an expected text must be
// given without its own trailing blanks; an empty row gives "".
std::string rowText(TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    text.push_back(static_cast<char>(screen.charAt(row, column)));
  }
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// A tail that is read to its end leaves the defaults, ended false and status -1; a status from
// ProgramEnd replaces the -1.
struct Outcome {
  bool ended = false;
  int status = -1;
};

// Gives no typed tail, so the names as typed are taken from the tail itself. Only ProgramEnd is
// caught; another exception goes on to the calling test.
Outcome read(std::string_view tail, Options& options, TextScreen& screen,
             RecordingConsole& console) {
  Outcome outcome;
  try {
    CommandLine::read(tail, options, screen, console);
  } catch (const ProgramEnd& end) {
    outcome.ended = true;
    outcome.status = end.status;
  }
  return outcome;
}

TEST(CommandLine, OptionsFromTokens) {
  struct Case {
    std::string tail;
    std::string logName, outputName, bbsDirectory, nodeText;
    int beepFlag, pauseFlag;
  };
  // Flags are matched by prefix as the token grows, so "/NBX" has already cleared the beep flag at
  // "/NB". A value option given again starts anew: at "/LOG=" the name is emptied, which is why
  // "/LOG=A /LOG=" leaves "". Prefixes count only at the start of a token, so "/LOG=/OUT=X" sets
  // the log name alone. The two values of 131000 characters go through the test made after each
  // character, which has to stay cheap however long the token is.
  const Case cases[] = {
      {"/NOBEEP /NP", "FD.LOG", "", "", "", 0, 0},
      {"/NB", "FD.LOG", "", "", "", 0, 1},
      {"/NOPAUSE", "FD.LOG", "", "", "", 1, 0},
      {"/NBX /NPX", "FD.LOG", "", "", "", 0, 0},
      {"/NOBEEPS /NOPAUSED", "FD.LOG", "", "", "", 0, 0},
      {"/LOG=A /LOG=B", "B", "", "", "", 1, 1},
      {"/LOG=", "", "", "", "", 1, 1},
      {"/LOG=--HELP", "--HELP", "", "", "", 1, 1},
      {"  /OUT=X.TXT   /BBS=C:\\BBS  ", "FD.LOG", "X.TXT", "C:\\BBS", "", 1, 1},
      {"/NODE=12", "FD.LOG", "", "", "12", 1, 1},
      {"/NODE=1 /NODE=", "FD.LOG", "", "", "", 1, 1},
      {"/XYZ HELLO -HX -VERSIONS -", "FD.LOG", "", "", "", 1, 1},
      {"/LOG=C:\\FD\\FD.OLD /OUT=.\\R.TXT /NODE=7 /NP", "C:\\FD\\FD.OLD",
       ".\\R.TXT", "", "7", 1, 0},
      {"/LOG=/OUT=X /BBS=/LOG=Y", "/OUT=X", "", "/LOG=Y", "", 1, 1},
      {"/LOG=A /LOG= /OUT=B /OUT=", "", "", "", "", 1, 1},
      {"/LOG=" + std::string(131000, 'L') + " /OUT=" + std::string(131000, 'O'),
       std::string(131000, 'L'), std::string(131000, 'O'), "", "", 1, 1},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    RecordingConsole console;
    Options options;
    const Outcome outcome = read(c.tail, options, screen, console);
    EXPECT_FALSE(outcome.ended) << c.tail;
    EXPECT_EQ(options.logName, c.logName) << c.tail;
    EXPECT_EQ(options.outputName, c.outputName) << c.tail;
    EXPECT_EQ(options.bbsDirectory, c.bbsDirectory) << c.tail;
    EXPECT_EQ(options.nodeText, c.nodeText) << c.tail;
    EXPECT_EQ(options.beepFlag, c.beepFlag) << c.tail;
    EXPECT_EQ(options.pauseFlag, c.pauseFlag) << c.tail;
    // The tail is kept whole, with its leading, doubled and trailing blanks.
    EXPECT_EQ(options.commandLine, c.tail);
    EXPECT_TRUE(console.messages.empty()) << c.tail;
    EXPECT_EQ(rowText(screen, 1), "") << c.tail;
  }
}

TEST(CommandLine, OutputNameAsTyped) {
  struct Case {
    std::string typed;
    std::string outputName, outputNameTyped;
  };
  const Case cases[] = {
      {"/out=/tmp/old.txt", "/TMP/OLD.TXT", "/tmp/old.txt"},
      {"  /np  /Out=Report.Txt /nb", "REPORT.TXT", "Report.Txt"},
      {"/out=a.txt /OUT=b.Txt", "B.TXT", "b.Txt"},
      {"/OUT=.\\x\\Mixed.Log", ".\\X\\MIXED.LOG", ".\\x\\Mixed.Log"},
      {"/log=fd.log", "", ""},
  };
  for (const Case& c : cases) {
    std::string tail = c.typed;
    // Leading blanks go before the copy is made, so that the typed tail and the upper-cased one
    // keep the same length. With different lengths read() would ignore the typed one and the names
    // would come out in upper case.
    tail.erase(0, tail.find_first_not_of(' '));
    const std::string typed = tail;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    TextScreen screen;
    RecordingConsole console;
    Options options;
    CommandLine::read(tail, options, screen, console, typed);
    EXPECT_EQ(options.outputName, c.outputName) << c.typed;
    EXPECT_EQ(options.outputNameTyped, c.outputNameTyped) << c.typed;
    EXPECT_EQ(options.commandLine, tail) << c.typed;
  }
}

// The trailing blank belongs to the text: messages carry the line as it stands, while rowText()
// would drop it.
constexpr std::string_view kHelp = " Talmor [/LOG={ [Path] Log File}]  [/OUT={ [Path] Output File }] ";
constexpr std::string_view kDir = "/DIR= is no longer a valid parameter as /LOG= can now";
constexpr std::string_view kNode = "The /NODE parameter can only be 2 characters in length.";
// Must equal the product name, a blank and the version text as titleText() joins them, so a new
// version number has to be entered here too.
constexpr std::string_view kVersion = "Talmor Statistics Generator 2.11";
constexpr std::string_view kNodeSlash = "The /NODE parameter cannot contain the character \"/\".";
constexpr std::string_view kNodeBackslash =
    "The /NODE parameter cannot contain the character \"\\\".";

TEST(CommandLine, TokensThatEndTheRun) {
  struct Case {
    std::string tail;
    int status;
    std::string_view distinctive;  // the message line that tells which
  };
  // The first token, and within it the first character, that ends the run decides. "/DIR=?" is
  // rejected at the "=", before the "?" arrives, and "/NODE=123 --HELP" at the "3". "/NODE=12/"
  // makes a text of three characters, and the length is tested before the separator, so the length
  // message comes. "--HELP" and "--VERSION" count only as complete tokens, ended by a blank or by
  // the end of the tail.
  const Case cases[] = {
      {"/?", 0, kHelp},
      {"/LOG=A?", 0, kHelp},
      {"HELLO? /DIR=X", 0, kHelp},
      {"/DIR=C:\\FD", 2, kDir},
      {"/DIR=?", 2, kDir},
      {"/DIR=X /?", 2, kDir},
      {"/NODE=1234", 2, kNode},
      {"/NODE=123 /?", 2, kNode},
      {"--HELP", 0, kHelp},
      {"-H ", 0, kHelp},
      {"/NB --HELP /NODE=123", 0, kHelp},
      {"/NODE=123 --HELP", 2, kNode},
      {"/NODE=/X", 2, kNodeSlash},
      {"/NODE=A\\B", 2, kNodeBackslash},
      {"/NODE=1/ /?", 2, kNodeSlash},
      {"/NODE=12/", 2, kNode},
      {"/LOG=/X/Y /OUT=\\A\\B /BBS=/C/ /NODE=1 /?", 0, kHelp},
      {"--VERSION", 0, kVersion},
      {"--VERSION /DIR=X", 0, kVersion},
      {"/? --VERSION", 0, kHelp},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    RecordingConsole console;
    Options options;
    const Outcome outcome = read(c.tail, options, screen, console);
    EXPECT_TRUE(outcome.ended) << c.tail;
    EXPECT_EQ(outcome.status, c.status) << c.tail;
    // The version is the first message. The help starts with an empty line, so its telling line is
    // at 1; a rejection puts an empty line, the title and another empty line first, so its
    // explanation is at 3.
    const std::size_t at = c.distinctive == kVersion ? 0 : c.distinctive == kHelp ? 1 : 3;
    // Stops the test before the next line would index past the end of the messages.
    ASSERT_GT(console.messages.size(), at) << c.tail;
    EXPECT_EQ(console.messages[at].second, c.distinctive) << c.tail;
  }
}

TEST(CommandLine, VersionIsOneLineOnStandardOutput) {
  TextScreen screen;
  RecordingConsole console;
  Options options;
  read("--VERSION", options, screen, console);
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].first, MessageStream::Out);
  EXPECT_EQ(rowText(screen, 1), kVersion);
}

TEST(CommandLine, HelpPagesWithAWaitBeforeTheScreenScrolls) {
  TextScreen screen;
  RecordingConsole console;
  Options options;
  read("/?", options, screen, console);

  // 24 lines of the first page, "more..." included, and 11 of the second.
  ASSERT_EQ(console.messages.size(), 35u);
  for (const auto& message : console.messages) {
    EXPECT_EQ(message.first, MessageStream::Out);
  }
  EXPECT_EQ(console.messages[0].second, "");
  EXPECT_EQ(console.messages[18].second, "        ie. /BBS=C:\\BBS\\SCREENS\\");
  EXPECT_EQ(console.messages[23].second, "more...");
  EXPECT_EQ(console.messages[29].second,
            " /NoBeep    is used to stop the program from beeping when an an error ");
  EXPECT_EQ(console.messages[32].second,
            " Note: You can use path '.\\{filename}' to indicate the current directory");
  EXPECT_EQ(console.messages[34].second, "");
  // One wait only, after the whole first page; the 11 lines of the second page call for no other.
  EXPECT_EQ(console.waitsAfter, std::vector<std::size_t>{24});
  EXPECT_TRUE(console.bellsAfter.empty());

  // 35 lines on 25 rows: line 12 is now on row 1, line 35 on row 24.
  EXPECT_EQ(rowText(screen, 1), "        If /OUT is not used it will default to TALMOR.LOG in the FD");
  EXPECT_EQ(rowText(screen, 13), "more...");
  EXPECT_EQ(rowText(screen, 23), "       for /OUT= and /LOG= parameters.");
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 1);
}

TEST(CommandLine, HelpWaitSeesTheFirstPage) {
  // Copies the rows during the wait itself, because the lines written afterwards scroll the first
  // page away and the screen at the end no longer shows it.
  struct PageConsole : RecordingConsole {
    TextScreen* screen = nullptr;
    std::string first, last;
    int waits = 0;
    int waitKey() override {
      // The first wait: later ones come where a further page is full.
      if (++waits == 1) {
        // Row 1 holds the empty line that opens the help, so the usage line is on row 2 and the
        // 24th line, "more...", on row 24.
        first = rowText(*screen, 2);
        last = rowText(*screen, 24);
      }
      return RecordingConsole::waitKey();
    }
  };
  TextScreen screen;
  PageConsole console;
  console.screen = &screen;
  Options options;
  read("-H", options, screen, console);
  EXPECT_EQ(console.first, " Talmor [/LOG={ [Path] Log File}]  [/OUT={ [Path] Output File }]");
  EXPECT_EQ(console.last, "more...");
}

TEST(CommandLine, RejectionsBeepAfterTheTitle) {
  struct Case {
    std::string tail;
    std::vector<std::string> lines;
  };
  // The explanation quotes the node text as far as it had been read: "/NODE=1234" ends at the
  // third character and shows "123". A separator is added to the text before it is refused, so
  // "/NODE=/X" shows "/".
  const Case cases[] = {
      {"/DIR=C:\\FD",
       {"", std::string(kVersion), "", std::string(kDir),
        "handle full paths. See documentation or type TALMOR /?", ""}},
      {"/NB /NODE=1234",
       {"", std::string(kVersion), "", std::string(kNode),
        "You have supplied /NODE=123", ""}},
      {"/NODE=/X",
       {"", std::string(kVersion), "", std::string(kNodeSlash),
        "You have supplied /NODE=/", ""}},
      {"/NODE=A\\B",
       {"", std::string(kVersion), "", std::string(kNodeBackslash),
        "You have supplied /NODE=A\\", ""}},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    RecordingConsole console;
    Options options;
    const Outcome outcome = read(c.tail, options, screen, console);
    EXPECT_EQ(outcome.status, 2);
    ASSERT_EQ(console.messages.size(), c.lines.size()) << c.tail;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(console.messages[i].first, MessageStream::Err);
      EXPECT_EQ(console.messages[i].second, c.lines[i]) << c.tail << " " << i;
      EXPECT_EQ(rowText(screen, static_cast<int>(i) + 1), c.lines[i]) << c.tail;
    }
    // The bell comes after two messages, the empty line and the title, and "/NB" earlier in the
    // tail does not silence it.
    EXPECT_EQ(console.bellsAfter, std::vector<std::size_t>{2}) << c.tail;
    EXPECT_TRUE(console.waitsAfter.empty());
    // Six lines written from row 1 leave the cursor on row 7.
    EXPECT_EQ(screen.row(), 7);
  }
}

// The help and the version that cannot be written end with status 1 and
// say why; on a pipe whose reader has gone, with 141 and without a word;
// written, they end with 0 and no notice.
TEST(CommandLine, HelpAndVersionThatCannotBeWritten) {
  // Only the result of the flush is replaced: 0 stands for written, any other value is the errno
  // of the failure. The messages are still recorded.
  struct FailingConsole : RecordingConsole {
    int error = 0;
    int flushMessages() override { return error; }
  };
  struct Case {
    std::string tail;
    int error;
    int status;
  };
  const Case cases[] = {
      {"--VERSION", ENOSPC, 1}, {"/?", ENOSPC, 1},   {"--HELP", EIO, 1},
      {"--HELP", EPIPE, 141},   {"-H", EPIPE, 141},   {"/?", EPIPE, 141},
      {"--VERSION", EPIPE, 141}, {"--VERSION", 0, 0}, {"/?", 0, 0},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    FailingConsole console;
    console.error = c.error;
    Options options;
    const Outcome outcome = read(c.tail, options, screen, console);
    EXPECT_EQ(outcome.status, c.status) << c.tail;
    // The reason is built with strerror here as well, so the comparison does not depend on the
    // platform's wording.
    const std::vector<std::string> notices =
        c.error == 0 || c.error == EPIPE ? std::vector<std::string>{}
                     : std::vector<std::string>{"Talmor: cannot write standard output: " +
                                                std::string(std::strerror(c.error))};
    EXPECT_EQ(console.notices, notices) << c.tail;
  }
}

TEST(CommandLine, LongOptionWithAValueTakenOutOfTheTail) {
  const struct {
    const char* tail;
    const char* typed;
    bool taken;
    const char* left;
    const char* value;
  } cases[] = {
      {"--JSON=/TMP/STATS.JSON /NP", "--json=/tmp/Stats.json /np", true, "/NP",
       "/tmp/Stats.json"},
      {"/NP --JSON=- /NB", "/np --json=- /nb", true, "/NP /NB", "-"},
      // The last one holds; a path may hold what the DOS options would take
      // for help or a rejection.
      {"--JSON=A --JSON=B?/DIR=", "--json=a --json=b?/dir=", true, "", "b?/dir="},
      {"--JSON=", "--json=", true, "", ""},
      // The typed tail does not fit: the upper-cased spelling.
      {"--JSON=X.JSON", "", true, "", "X.JSON"},
      // Only tokens that start with the whole prefix.
      {"--JSON /--JSON=A -JSON=B", "", false, "--JSON /--JSON=A -JSON=B", "unchanged"},
      {"", "", false, "", "unchanged"},
  };
  for (const auto& c : cases) {
    std::string tail = c.tail;
    std::string typed = c.typed;
    // A start value that no case produces shows that the value is left alone when nothing is
    // taken, and sets that apart from "--JSON=", which is taken and gives an empty value.
    std::string value = "unchanged";
    EXPECT_EQ(CommandLine::takeValueOption(tail, "--JSON=", value, &typed), c.taken) << c.tail;
    EXPECT_EQ(tail, c.left) << c.tail;
    EXPECT_EQ(value, c.value) << c.tail;
    // A typed tail that did not fit is not cut, so it is compared only where the lengths agree
    // afterwards.
    if (typed.size() == tail.size()) {
      for (char& ch : typed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(typed, c.left) << c.tail;
    }
  }
}

TEST(CommandLine, AJsonOptionWithoutAPathIsRejected) {
  TextScreen screen;
  RecordingConsole console;
  Options options;
  // The path is still empty, as after a bare "--json=".
  options.json = true;
  int status = -1;
  try {
    CommandLine::checkLongOptions(options, screen, console);
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, kStatusRejected);
  EXPECT_EQ(rowText(screen, 2), "Talmor Statistics Generator 2.11");
  EXPECT_EQ(rowText(screen, 4), "--json= needs a path, or - for standard output.");
  EXPECT_EQ(rowText(screen, 5), "See the manual page, talmor(1).");
  EXPECT_EQ(console.bellsAfter, std::vector<std::size_t>{2});

  // The same options pass once a path is there, "-" included.
  options.jsonPath = "-";
  EXPECT_NO_THROW(CommandLine::checkLongOptions(options, screen, console));
  Options none;
  EXPECT_NO_THROW(CommandLine::checkLongOptions(none, screen, console));
}

// In a child process, so that the signal's note does not outlive the test.
TEST(CommandLine, StopSignalAtTheHelpWaitAborts) {
  // Status 3 can come only from Aborted: the signal is raised before the help starts and must show
  // at the wait after the first page. Without the installed handler SIGTERM would kill the child,
  // which is no exit with a status, and a help shown to its end would give the status of
  // ProgramEnd instead.
  EXPECT_EXIT(
      {
        installSignalHandlers();
        std::raise(SIGTERM);
        TextScreen screen;
        BatchConsole console(stdout, stderr);
        Options options;
        int status = 9;
        try {
          CommandLine::read("/?", options, screen, console);
        } catch (const Aborted&) {
          status = 3;
        } catch (const ProgramEnd& end) {
          status = end.status;
        }
        std::exit(status);
      },
      testing::ExitedWithCode(3), "");
}

TEST(CommandLine, LongOptionTakenOutOfTheTail) {
  // A taken token goes with the blanks after it, so "/NP  --INCREMENTAL  /NB" keeps the two blanks
  // behind "/NP". The last token goes with the blanks before it instead, and blanks at the very
  // end stay: "/NP --INCREMENTAL  " becomes "/NP  ".
  const struct {
    const char* tail;
    bool taken;
    const char* left;
  } cases[] = {
      {"--INCREMENTAL", true, ""},
      {"--INCREMENTAL /NP", true, "/NP"},
      {"/NP --INCREMENTAL", true, "/NP"},
      {"/NP --INCREMENTAL /NB", true, "/NP /NB"},
      {"/NP  --INCREMENTAL  /NB", true, "/NP  /NB"},
      {"--INCREMENTAL /LOG=A --INCREMENTAL", true, "/LOG=A"},
      {"/NP --INCREMENTAL  ", true, "/NP  "},
      // Only the whole token counts.
      {"/NP --INCREMENTALX", false, "/NP --INCREMENTALX"},
      {"/OUT=--INCREMENTAL", false, "/OUT=--INCREMENTAL"},
      {"-INCREMENTAL", false, "-INCREMENTAL"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string tail = c.tail;
    EXPECT_EQ(CommandLine::takeOption(tail, "--INCREMENTAL"), c.taken) << c.tail;
    EXPECT_EQ(tail, c.left) << c.tail;
    // The tail as typed loses the same characters.
    std::string upper = c.tail;
    std::string typed = c.tail;
    // Lower case makes the typed tail differ from the upper-cased one at equal length; it is
    // raised again after the cut to be compared with the same expected text.
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(CommandLine::takeOption(upper, "--INCREMENTAL", &typed), c.taken) << c.tail;
    for (char& ch : typed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(typed, c.left) << c.tail;
  }
}

}  // namespace
}  // namespace talmor
