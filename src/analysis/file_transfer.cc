#include "analysis/file_transfer.h"

#include <cmath>

#include "analysis/checked_single.h"
#include "analysis/number_text.h"
#include "app/run_context.h"
#include "failure/run_end.h"

namespace talmor {
namespace {

// The figures of one direction, and the cells they are shown in.
struct DirectionFigures {
  std::int64_t& classBytes;
  float& classSeconds;
  float& classRate;
  ScreenCell classBytesCell;
  ScreenCell classRateCell;
  std::int64_t& callBytes;
  float& callSeconds;
  float& callRate;
  float& bundles;
  float& packets;
  float& tics;
  float& otherFiles;
  float& fileErrors;
  ScreenCell bundlesCell;
  ScreenCell packetsCell;
  ScreenCell ticsCell;
  ScreenCell otherFilesCell;
  ScreenCell fileErrorsCell;
};

DirectionFigures figuresOf(Run& run, Direction direction) {
  Statistics& s = run.stats;
  CallState& call = run.call;
  const int c = s.pollClass;
  if (direction == Direction::Sent) {
    return {.classBytes = s.bytesSent[c],
            .classSeconds = s.secondsSent[c],
            .classRate = s.rateSent[c],
            .classBytesCell = Statistics::bytesSentCell(c),
            .classRateCell = Statistics::rateSentCell(c),
            .callBytes = call.callBytesSent,
            .callSeconds = call.callSecondsSent,
            .callRate = call.callRateSent,
            .bundles = s.txBundles,
            .packets = s.txPackets,
            .tics = s.txTics,
            .otherFiles = s.txOtherFiles,
            .fileErrors = s.txFileErrors,
            .bundlesCell = cells::kTxBundles,
            .packetsCell = cells::kTxPackets,
            .ticsCell = cells::kTxTics,
            .otherFilesCell = cells::kTxOtherFiles,
            .fileErrorsCell = cells::kTxFileErrors};
  }
  return {.classBytes = s.bytesReceived[c],
          .classSeconds = s.secondsReceived[c],
          .classRate = s.rateReceived[c],
          .classBytesCell = Statistics::bytesReceivedCell(c),
          .classRateCell = Statistics::rateReceivedCell(c),
          .callBytes = call.callBytesReceived,
          .callSeconds = call.callSecondsReceived,
          .callRate = call.callRateReceived,
          .bundles = s.rxBundles,
          .packets = s.rxPackets,
          .tics = s.rxTics,
          .otherFiles = s.rxOtherFiles,
          .fileErrors = s.rxFileErrors,
          .bundlesCell = cells::kRxBundles,
          .packetsCell = cells::kRxPackets,
          .ticsCell = cells::kRxTics,
          .otherFilesCell = cells::kRxOtherFiles,
          .fileErrorsCell = cells::kRxFileErrors};
}

// What a file counts as, by its kind text (fileKindText).
enum class FileKind { Bundle, Packet, Tic, Request, Other };

// A mail bundle's kind is a day ("SU", "MO", ... "SA") and a digit; "PKT",
// "TIC" and "REQ" name the others. Compares in the order of how often the
// kinds come, as a chain rather than a jump table (see SessionWord).
FileKind fileKindOf(std::string_view kind) {
  if (kind.size() != 3) return FileKind::Other;  // no kind of two characters has a digit
  if (kind == "PKT") return FileKind::Packet;
  if (kind[2] >= '0' && kind[2] <= '9') {
    const std::string_view day = kind.substr(0, 2);
    if (day == "SU" || day == "MO" || day == "TU" || day == "WE" || day == "TH" ||
        day == "FR" || day == "SA") {
      return FileKind::Bundle;
    }
    return FileKind::Other;
  }
  if (kind == "TIC") return FileKind::Tic;
  if (kind == "REQ") return FileKind::Request;
  return FileKind::Other;
}

// The size and rate words as the mailer writes them ("66315," and "1828"):
// one to nine digits, ended by the word's end or by a character that is
// neither a digit nor a decimal point. Such a word reads as exactly its
// whole number under readNumber and readSingle alike, with no range to
// check, so `value` is taken as it is; any other word is left to them.
bool plainWhole(std::string_view word, std::uint32_t& value) {
  std::uint32_t whole = 0;
  std::size_t i = 0;
  const std::size_t limit = word.size() < 10 ? word.size() : 10;
  while (i < limit && word[i] >= '0' && word[i] <= '9') {
    whole = whole * 10 + static_cast<std::uint32_t>(word[i] - '0');
    ++i;
  }
  if (i == 0 || i == 10 || (i < word.size() && word[i] == '.')) return false;
  value = whole;
  return true;
}

void writeFileLine(Run& run) {
  const LineWords& line = run.line();
  TextOutput& report = run.report;
  report.write("                     File:   ");
  report.write(line.word(3));
  report.write(" ");
  report.write(line.word(4));
  report.write(" ");
  const std::string_view size = line.word(5);
  report.write(size.substr(0, size.empty() ? 0 : size.size() - 1));
  report.endLine();
}

}  // namespace

std::string_view FileTransfer::fileKindText(std::string_view fileWord) {
  const std::string_view last =
      fileWord.size() > 4 ? fileWord.substr(fileWord.size() - 4) : fileWord;
  return last.substr(0, 3);
}

std::int64_t FileTransfer::addSize(std::int64_t total, double size) {
  // The whole part is added exactly; the fraction then decides the rounding
  // by itself, a half by the parity of the new total.
  const double whole = std::trunc(size);
  if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18) {
    throw Failure{kCodeOverflow};
  }
  std::int64_t result = addBytes(total, static_cast<std::int64_t>(whole));
  const double fraction = size - whole;
  const bool odd = (result % 2) != 0;
  std::int64_t step = 0;
  if (fraction > 0.5 || (fraction == 0.5 && odd)) step = 1;
  if (fraction < -0.5 || (fraction == -0.5 && odd)) step = -1;
  return addBytes(result, step);
}

void FileTransfer::account(Run& run, Direction direction, CallSide side) {
  const LineWords& line = run.line();
  TextScreen& screen = run.screen;
  Statistics& stats = run.stats;
  DirectionFigures f = figuresOf(run, direction);
  const bool incomplete = line.word(6) == "(incomplete)";

  if (side == CallSide::Outgoing && incomplete) {
    f.fileErrors += 1;
    stats.otherErrors -= 1;
    Statistics::writeCount(screen, f.fileErrorsCell, f.fileErrors, "###");
  }

  if (!incomplete) {
    const std::string_view sizeWord = line.word(5);
    const std::string_view rateWord = line.word(6);
    std::uint32_t plainSize = 0;
    std::uint32_t plainRate = 0;
    const bool plain = plainWhole(sizeWord, plainSize) && plainWhole(rateWord, plainRate);
    // Otherwise the size must fit a single-precision figure like any number
    // of the log; it is then used at full precision.
    const double size = plain ? double(plainSize) : readNumberInSingleRange(sizeWord);
    const float rate = plain ? static_cast<float>(plainRate) : readSingle(rateWord);
    run.call.fileRate = rate;
    run.call.fileSeconds = rate == 0 ? 1.0f : checkedSingle(size / double(rate));
    // Whole sizes add without rounding.
    f.classBytes = plain ? addBytes(f.classBytes, plainSize) : addSize(f.classBytes, size);
    f.classSeconds = checkedSingle(f.classSeconds + run.call.fileSeconds);
    f.callBytes = plain ? addBytes(f.callBytes, plainSize) : addSize(f.callBytes, size);
    f.callSeconds = checkedSingle(f.callSeconds + run.call.fileSeconds);
    if (f.callSeconds != 0) {
      f.callRate = checkedSingle(double(static_cast<float>(f.callBytes)) /
                                 double(f.callSeconds));
    }
    if (f.classSeconds != 0) {
      f.classRate = checkedSingle(double(static_cast<float>(f.classBytes)) /
                                  double(f.classSeconds));
    }
    Statistics::writeByteTotal(screen, f.classBytesCell, f.classBytes);
    if (f.classRate != 0) {
      Statistics::writeCount(screen, f.classRateCell, f.classRate, "####");
    }
  }

  // Every file counts in exactly one kind: a bundle, packet or ticket in
  // its own counter, anything else in otherFiles; a "File:" line for all
  // but bundles, packets, tickets and requests.
  f.otherFiles += 1;
  const FileKind kind = fileKindOf(fileKindText(line.word(4)));
  if (kind == FileKind::Packet) {
    f.packets += 1;
    f.otherFiles -= 1;
    Statistics::writeFileCount(screen, f.packetsCell, f.packets);
  } else if (kind == FileKind::Bundle) {
    f.bundles += 1;
    f.otherFiles -= 1;
    Statistics::writeFileCount(screen, f.bundlesCell, f.bundles);
  } else if (kind == FileKind::Tic) {
    f.tics += 1;
    f.otherFiles -= 1;
    Statistics::writeFileCount(screen, f.ticsCell, f.tics);
  } else if (kind == FileKind::Other) {
    writeFileLine(run);
  }
  if (f.otherFiles != 0) {
    Statistics::writeFileCount(screen, f.otherFilesCell, f.otherFiles);
  }
}

void FileTransfer::writeRequestLine(Run& run) {
  const LineWords& line = run.line();
  TextOutput& report = run.report;
  report.write("                     ");
  report.write(line.word(3));
  report.write("   ");
  report.write(line.word(4));
  report.endLine();
}

}  // namespace talmor
