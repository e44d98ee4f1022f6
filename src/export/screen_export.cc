#include "export/screen_export.h"

#include "failure/run_end.h"
#include "platform/dos_path.h"
#include "platform/output_lock.h"
#include "platform/output_set.h"
#include "platform/path_parts.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "screen/window_layout.h"

namespace talmor {
namespace {

constexpr char kEscape = '\x1B';
constexpr std::uint8_t kDash = 196;          // ─
constexpr std::uint8_t kCornerLeft = 213;    // ╒
constexpr std::uint8_t kCornerRight = 184;   // ╕
using window::kDateRow;
using window::kFirstPanelRow;
using window::kFrameLeft;
using window::kFrameRight;
using window::kLastPanelRow;
using window::kTitleRow;

// The character of a cell as exported: the divider of row 6 becomes the top
// of the frame, so its two ends are corners.
std::uint8_t exportedChar(TextScreen& screen, int row, int column) {
  if (row == kFirstPanelRow && column == kFrameLeft) return kCornerLeft;
  if (row == kFirstPanelRow && column == kFrameRight) return kCornerRight;
  return screen.charAt(row, column);
}

// Columns 2-79 of a row, each character passed through `map`.
template <typename Map>
void writeRow(TextScreen& screen, TextOutput& file, int row, Map map) {
  char line[kFrameRight - kFrameLeft + 1];
  for (int column = kFrameLeft; column <= kFrameRight; ++column) {
    line[column - kFrameLeft] = static_cast<char>(map(exportedChar(screen, row, column)));
  }
  file.writeLine(std::string_view(line, sizeof line));
}

std::uint8_t unchanged(std::uint8_t c) { return c; }

// A cell's byte as a BBS screen carries it to a caller's terminal: a
// control code (below 32, or 127) taken from the log would act on that
// terminal, so it is written as "?".
std::uint8_t forCallers(std::uint8_t c) {
  return c < 32 || c == 127 ? std::uint8_t{'?'} : c;
}

// Appends the cells of columns 1-80 of a row, with a sequence before each
// cell whose attribute differs from the one remembered (-1: none).
void appendAnsiRow(TextScreen& screen, int row, int& remembered,
                   std::string& text) {
  for (int column = 1; column <= 80; ++column) {
    const std::uint8_t attribute = screen.attrAt(row, column);
    if (attribute != remembered) {
      text += ScreenExport::ansiSequence(attribute);
      remembered = attribute;
    }
    text.push_back(static_cast<char>(forCallers(exportedChar(screen, row, column))));
  }
}

std::string shadeLine() {
  return std::string(1, kEscape) + "[0;37;40m" + std::string(80, '\xB1');
}

}  // namespace

void ScreenExport::writeScreenFiles(TextScreen& screen, std::string_view bbsDirectory,
                                    std::string_view nodeText, OpenFiles& openFiles,
                                    const OutputLock* heldLock,
                                    const std::function<bool()>& escape, int waitSeconds,
                                    const std::function<void(const std::string&)>& lockBusy,
                                    OutputSet* into) {
  if (bbsDirectory.empty()) return;
  const std::string setName = "TALMOR" + std::string(nodeText);
  const std::string stem = std::string(bbsDirectory) + setName;
  OutputSet own;
  OutputSet& outputs = into != nullptr ? *into : own;

  // Runs that write the screens of one directory take their turns, so
  // that the three files there are always of one run. A lock file that
  // cannot be made (a directory where this user may make no file) leaves
  // the screens unlocked: the files' creation then decides. The lock held
  // for the report already covers the screens when it is the same. It is
  // held until the screens are in place.
  const std::string host = hostPath(stem + ".ANS");
  const std::string directory = directoryOf(host);
  if (heldLock == nullptr || !heldLock->isLockFile(directory + "/" + OutputLock::lockName(setName))) {
    bool held = true;
    try {
      held = outputs.lock().acquire(directory, setName, escape, waitSeconds);
    } catch (const Failure&) {
    }
    if (!held) {
      if (lockBusy) lockBusy(directory + "/" + OutputLock::lockName(setName));
      throw Failure{kCodeFileAlreadyOpen};
    }
  }

  // Each written out in full before the next is begun; the set puts them
  // in place together, or drops them.
  TextOutput& boxed = outputs.add();
  boxed.create(stem + ".ASC", openFiles);
  writeBoxedText(screen, boxed, true);
  boxed.flush();

  TextOutput& ansi = outputs.add();
  ansi.create(stem + ".ANS", openFiles);
  writeAnsi(screen, ansi);
  ansi.flush();

  TextOutput& plain = outputs.add();
  plain.create(stem + ".ASL", openFiles);
  writePlainText(screen, plain);
  plain.flush();

  if (into == nullptr) own.putInPlace();
}

void ScreenExport::writeBoxedText(TextScreen& screen, TextOutput& file,
                                  bool bbsStyle) {
  if (bbsStyle) {
    const std::string rule(76, static_cast<char>(kDash));
    file.writeLine("\xDA" + rule + "\xBF");
    std::string title = "\xB3";
    for (int column = kFrameLeft + 1; column <= kFrameRight - 1; ++column) {
      title.push_back(static_cast<char>(forCallers(toPlainAscii(screen.charAt(kTitleRow, column)))));
    }
    title += "\xB3";
    file.writeLine(title);
    file.writeLine("\xC0" + rule + "\xD9");
  }
  // The report's copy keeps every byte; the BBS screen gets none that
  // would act on a caller's terminal.
  writeRow(screen, file, kDateRow, [bbsStyle](std::uint8_t c) {
    if (!bbsStyle) return c;
    return c == kDash ? std::uint8_t{' '} : forCallers(c);
  });
  file.endLine();
  for (int row = kFirstPanelRow; row <= kLastPanelRow; ++row) {
    if (bbsStyle) {
      writeRow(screen, file, row, forCallers);
    } else {
      writeRow(screen, file, row, unchanged);
    }
  }
}

void ScreenExport::writePlainText(TextScreen& screen, TextOutput& file) {
  const std::string rule(78, '-');
  file.writeLine(rule);
  const auto plainForCallers = [](std::uint8_t c) { return forCallers(toPlainAscii(c)); };
  writeRow(screen, file, kTitleRow, plainForCallers);
  file.writeLine(rule);
  writeRow(screen, file, kDateRow, [](std::uint8_t c) {
    const std::uint8_t plain = forCallers(toPlainAscii(c));
    return plain == '-' ? std::uint8_t{' '} : plain;
  });
  file.endLine();
  for (int row = kFirstPanelRow; row <= kLastPanelRow; ++row) {
    writeRow(screen, file, row, plainForCallers);
  }
}

void ScreenExport::writeAnsi(TextScreen& screen, TextOutput& file) {
  std::string text(1, kEscape);
  text += "[2J";
  int remembered = -1;
  appendAnsiRow(screen, kTitleRow, remembered, text);
  text += shadeLine();
  remembered = -1;
  for (int row = kFirstPanelRow; row <= kLastPanelRow; ++row) {
    appendAnsiRow(screen, row, remembered, text);
  }
  text += shadeLine();
  remembered = -1;
  appendAnsiRow(screen, kDateRow, remembered, text);
  text.push_back(kEscape);
  text += "[0;37;40m";
  file.write(text);
}

std::string ScreenExport::ansiSequence(std::uint8_t attribute) {
  static constexpr std::string_view kForeground = "3034323631353337";
  static constexpr std::string_view kBackground = "4044424641454347";
  const std::size_t foreground = attribute & 7u;
  const std::size_t background = (attribute & 112u) / 16;
  std::string sequence(1, kEscape);
  sequence += '[';
  sequence += (attribute & 8u) != 0 ? "1;" : "0;";
  if ((attribute & 128u) != 0) sequence += "5;";
  sequence += kForeground.substr(2 * foreground, 2);
  sequence += ';';
  sequence += kBackground.substr(2 * background, 2);
  sequence += 'm';
  return sequence;
}

std::uint8_t ScreenExport::toPlainAscii(std::uint8_t character) {
  switch (character) {
    case 176:
    case 177:
    case 178:
    case 219:
      return ' ';
    case 179:
    case 186:
      return '|';
    case 196:
    case 205:
      return '-';
    case 254:
      return '*';
    case 224:
      return 'a';
    case 225:
      return 'b';
    default:
      return character >= 180 && character <= 218 ? std::uint8_t{'+'} : character;
  }
}

}  // namespace talmor
