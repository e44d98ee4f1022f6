/*
 * Sends typed command tails through the reading of the command line with a scripted console, then
 * checks the end status, the messages and the option fields. readTyped() does this for the refusal
 * and field tests, taking the long options out before CommandLine::read sees the rest. The help
 * test calls CommandLine::read directly and uses WaitCountingConsole to find the page breaks.
 * editDistance() is tested on its own with a table of pairs.
 */
#include "app/long_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "failure/run_end.h"
#include "platform/text_screen.h"
#include "support/scripted_console.h"

namespace talmor {
namespace {

std::string upper(std::string text) {
  // The cast matters for bytes above 127, such as those of "\xc3\xb6" below: toupper is undefined
  // for negative values other than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Counts waits as the number of message lines handed over before each.
struct WaitCountingConsole : ScriptedConsole {
  int waitKey() override {
    waitsAfter.push_back(messages.size());
    return ScriptedConsole::waitKey();
  }
  // Running totals, not page lengths: 24 then 48 means two pages of 24 lines.
  std::vector<std::size_t> waitsAfter;
};

struct Outcome {
  int status = -1;  // -1: the run goes on
  std::vector<std::pair<MessageStream, std::string>> messages;
  int bells = 0;
  Options options;
};

// The typed tail through the whole reading of the command line: the long
// options taken out, then the DOS-style tokens.
Outcome readTyped(const std::string& typedTail) {
  // Upper-casing goes byte by byte, so `tail` and `typed` start with the same length, as take()
  // requires.
  std::string tail = upper(typedTail);
  std::string typed = typedTail;
  Outcome outcome;
  LongOptions::take(tail, &typed, outcome.options);
  TextScreen screen;
  ScriptedConsole console;
  try {
    // `typed` was shortened along with `tail`, which lets a refusal quote the user's own letters,
    // as in "--Nodes=yes".
    CommandLine::read(tail, outcome.options, screen, console, typed);
  } catch (const ProgramEnd& end) {
    // Without a ProgramEnd the status keeps its -1, which the case tables use for a run that goes
    // on.
    outcome.status = end.status;
  }
  outcome.messages = console.messages;
  outcome.bells = console.bells;
  return outcome;
}

TEST(LongOptions, TypedOptionsThatAreRefused) {
  const struct {
    const char* tail;
    const char* line;
  } cases[] = {
      {"--incremetal", "Talmor: unknown option \"--incremetal\"; did you mean --incremental?"},
      {"/NP --node /NB", "Talmor: unknown option \"--node\"; did you mean --nodes?"},
      {"--json", "Talmor: unknown option \"--json\"; did you mean --json=PATH?"},
      {"--json -", "Talmor: unknown option \"--json\"; did you mean --json=PATH?"},
      {"--jsno=x.json", "Talmor: unknown option \"--jsno=x.json\"; did you mean --json=PATH?"},
      {"--Nodes=yes", "Talmor: unknown option \"--Nodes=yes\"; did you mean --nodes?"},
      {"--incremental=1", "Talmor: unknown option \"--incremental=1\"; did you mean --incremental?"},
      {"-nodes", "Talmor: unknown option \"-nodes\"; did you mean --nodes?"},
      {"-Incremental /np", "Talmor: unknown option \"-Incremental\"; did you mean --incremental?"},
      {"-json=out.json", "Talmor: unknown option \"-json=out.json\"; did you mean --json=PATH?"},
      {"-json", "Talmor: unknown option \"-json\"; did you mean --json=PATH?"},
      {"-version", "Talmor: unknown option \"-version\"; did you mean --version?"},
      {"--HELPX", "Talmor: unknown option \"--HELPX\"; did you mean --help?"},
      {"--versions", "Talmor: unknown option \"--versions\"; did you mean --version?"},
      {"--h", "Talmor: unknown option \"--h\"; did you mean -h?"},
      {"--frobnicate", "Talmor: unknown option \"--frobnicate\"; talmor --help lists the options"},
      {"--nodesxyz", "Talmor: unknown option \"--nodesxyz\"; talmor --help lists the options"},
      {"--n\xc3\xb6" "des", "Talmor: unknown option \"--n??des\"; did you mean --nodes?"},
      // The first token that ends the run wins.
      {"--bad /?", "Talmor: unknown option \"--bad\"; talmor --help lists the options"},
      {"/LOG=X --nodez --incremetal", "Talmor: unknown option \"--nodez\"; did you mean --nodes?"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = readTyped(c.tail);
    EXPECT_EQ(outcome.status, kStatusRejected) << c.tail;
    // ASSERT, not EXPECT: the next checks index messages[0], which must exist.
    ASSERT_EQ(outcome.messages.size(), 1u) << c.tail;
    EXPECT_EQ(outcome.messages[0].first, MessageStream::Err) << c.tail;
    EXPECT_EQ(outcome.messages[0].second, c.line) << c.tail;
  }
}

// A single-dash word is refused only on an exact match, so "-nodesx" and "-incremetal" pass.
// "/LOG=--bad" passes because the token itself starts with "/". In the last rows an earlier token
// ends the run before "--bad" is reached.
TEST(LongOptions, TokensThatAreNotRefused) {
  const struct {
    const char* tail;
    int status;  // -1: the run goes on
  } cases[] = {
      // DOS-style tokens and words with one dash that spell no long option.
      {"/XYZ HELLO -HX - -X -nodesx -incremetal -jsonx", -1},
      {"/LOG=--bad /OUT=-nodes", -1},
      {"--nodes --incremental --json=- /NP", -1},
      {"--NODES --Json=A.JSON", -1},
      // A value that looks like an option belongs to its option.
      {"--json=--nodez", -1},
      {"/? --bad", 0},
      {"--help --bad", 0},
      {"-h --bad", 0},
      {"--version --bad", 0},
      {"/NODE=123 --bad", 2},
  };
  for (const auto& c : cases) {
    const Outcome outcome = readTyped(c.tail);
    EXPECT_EQ(outcome.status, c.status) << c.tail;
    for (const auto& message : outcome.messages) {
      // The status cannot tell the cases apart: "/NODE=123" ends with 2, the same status as an
      // unknown option, so the text is searched.
      EXPECT_EQ(message.second.find("unknown option"), std::string::npos) << c.tail;
    }
  }
}

TEST(LongOptions, TakenIntoTheirFields) {
  const Outcome outcome = readTyped("/np --Nodes /LOG=X --json=Out.Json --incremental");
  EXPECT_EQ(outcome.status, -1);
  EXPECT_TRUE(outcome.options.nodeSummary);
  EXPECT_TRUE(outcome.options.incremental);
  EXPECT_TRUE(outcome.options.json);
  // The value comes from the typed tail, so its letters keep their case although the option was
  // matched in upper case.
  EXPECT_EQ(outcome.options.jsonPath, "Out.Json");
  EXPECT_EQ(outcome.options.logName, "X");
  EXPECT_EQ(outcome.options.pauseFlag, 0);
  // What remains after the taking: the three long options are gone, with no doubled blank where
  // they stood.
  EXPECT_EQ(outcome.options.commandLine, "/NP /LOG=X");

  const Outcome none = readTyped("/np");
  EXPECT_FALSE(none.options.nodeSummary);
  EXPECT_FALSE(none.options.incremental);
  EXPECT_FALSE(none.options.json);
}

// Swapped neighbours count as two substitutions, hence 2 for "ABCD" and "ACBD". "KITTEN" and
// "SITTING" give 3 under both limits: with 3 it is the true distance, with 2 it is the cap of
// limit + 1.
TEST(LongOptions, EditDistance) {
  const struct {
    const char* a;
    const char* b;
    std::size_t limit;
    std::size_t distance;
  } cases[] = {
      {"", "", 2, 0},          {"ABC", "ABC", 2, 0},     {"ABC", "ABD", 2, 1},
      {"ABC", "AC", 2, 1},     {"AC", "ABC", 2, 1},      {"ABCD", "ACBD", 2, 2},
      {"KITTEN", "SITTING", 3, 3}, {"KITTEN", "SITTING", 2, 3}, {"", "ABC", 2, 3},
      {"--NODE", "--NODES", 2, 1}, {"--X", "--INCREMENTAL", 2, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b, c.limit), c.distance) << c.a << " " << c.b;
    // The arguments play different parts inside, one walked by rows and one by columns, so the
    // swapped call checks that the result is symmetric.
    EXPECT_EQ(editDistance(c.b, c.a, c.limit), c.distance) << c.b << " " << c.a;
  }
}

// The help of "--HELP" and "-H" is that of "/?" followed by one line for
// every option of the table and the manual page; no page scrolls a line
// away before a wait, and every wait follows a "more..." line.
TEST(LongOptions, HelpListsEveryLongOption) {
  std::vector<std::string> dosHelp;
  {
    TextScreen screen;
    WaitCountingConsole console;
    Options options;
    EXPECT_THROW(CommandLine::read("/?", options, screen, console), ProgramEnd);
    for (const auto& message : console.messages) dosHelp.push_back(message.second);
  }
  // No take() is needed here, since it leaves InPlace options in the tail; these tails are in
  // upper case already. The third one has the option between DOS-style tokens.
  for (const char* tail : {"--HELP", "-H", "/NP -H /LOG=X"}) {
    TextScreen screen;
    WaitCountingConsole console;
    Options options;
    int status = -1;
    try {
      CommandLine::read(tail, options, screen, console);
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, kStatusCompleted) << tail;
    std::vector<std::string> lines;
    for (const auto& message : console.messages) {
      EXPECT_EQ(message.first, MessageStream::Out);
      lines.push_back(message.second);
    }
    // Also guards the next check, whose range would run past the end of a shorter list.
    ASSERT_GT(lines.size(), dosHelp.size()) << tail;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + dosHelp.size()), dosHelp);
    for (const LongOption& option : LongOptions::table()) {
      // Built from the table without the help's own code; the first row gives "--help, -h", a
      // Value row "--json=PATH".
      std::string spelt = lower(option.name) + std::string(option.argument);
      if (!option.alias.empty()) spelt += ", " + lower(option.alias);
      int rows = 0;
      for (const std::string& line : lines) {
        // The blank after the spelling demands a gap before the text, even for an entry that fills
        // its column.
        if (line.starts_with(" " + spelt + " ") && line.find(option.text) != std::string::npos) {
          ++rows;
        }
      }
      EXPECT_EQ(rows, 1) << tail << " " << option.name;
    }
    bool manual = false;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u) << line;
      if (line.find("man talmor") != std::string::npos) manual = true;
    }
    EXPECT_TRUE(manual) << tail;
    std::size_t pageStart = 0;
    // A page runs from one wait to the next, its "more..." line included. With a first wait at 24,
    // the page is lines[0] to lines[23], and lines[23] must be "more...".
    for (std::size_t waitAt : console.waitsAfter) {
      EXPECT_LE(waitAt - pageStart, 24u) << tail;
      EXPECT_EQ(lines[waitAt - 1], "more...") << tail;
      pageStart = waitAt;
    }
    // The last page has no wait after it, so the loop does not measure it.
    EXPECT_LE(lines.size() - pageStart, 24u) << tail;
  }
}

}  // namespace
}  // namespace talmor
