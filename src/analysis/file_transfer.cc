#include "analysis/file_transfer.h"

#include <cmath>

#include "analysis/analysis_context.h"
#include "analysis/checked_single.h"
#include "figures/byte_total.h"
#include "analysis/number_reading.h"
#include "failure/run_end.h"
#include "platform/text_output.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

// The figures of one direction.
struct DirectionFigures {
  std::int64_t& classBytes;
  float& classSeconds;
  float& classRate;
  std::int64_t& callBytes;
  float& callSeconds;
  float& callRate;
  float& bundles;
  float& packets;
  float& tics;
  float& otherFiles;
  float& fileErrors;
};

DirectionFigures figuresOf(AnalysisContext& context, Direction direction) {
  Statistics& s = context.stats;
  CallState& call = context.call;
  const int c = s.pollClass;
  if (direction == Direction::Sent) {
    return {.classBytes = s.bytesSent[c],
            .classSeconds = s.secondsSent[c],
            .classRate = s.rateSent[c],
            .callBytes = call.callBytesSent,
            .callSeconds = call.callSecondsSent,
            .callRate = call.callRateSent,
            .bundles = s.txBundles,
            .packets = s.txPackets,
            .tics = s.txTics,
            .otherFiles = s.txOtherFiles,
            .fileErrors = s.txFileErrors};
  }
  return {.classBytes = s.bytesReceived[c],
          .classSeconds = s.secondsReceived[c],
          .classRate = s.rateReceived[c],
          .callBytes = call.callBytesReceived,
          .callSeconds = call.callSecondsReceived,
          .callRate = call.callRateReceived,
          .bundles = s.rxBundles,
          .packets = s.rxPackets,
          .tics = s.rxTics,
          .otherFiles = s.rxOtherFiles,
          .fileErrors = s.rxFileErrors};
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

void writeFileLine(AnalysisContext& context) {
  const LineWords& line = context.line();
  TextOutput& report = context.report;
  report.write("                     File:   ");
  report.write(line.word(3));
  report.write(" ");
  report.write(line.word(4));
  report.write(" ");
  const std::string_view size = line.word(5);
  report.write(size.substr(0, size.empty() ? 0 : size.size() - 1));
  report.endLine();
}

// A completely transferred file: its size and time added to the figures
// of the call and of the speed class, and shown.
void addCompleteFile(AnalysisContext& context, DirectionFigures& f, const LineWords& line,
                     Direction direction) {
  WindowView& view = context.view;
  const std::string_view sizeWord = line.word(5);
  const std::string_view rateWord = line.word(6);
  // Mostly both are plain whole numbers, read and added without rounding.
  std::uint64_t plainSize = 0;
  std::uint64_t plainRate = 0;
  const bool plain = readPlainWhole(sizeWord, plainSize) && readPlainWhole(rateWord, plainRate);
  // Otherwise the size must fit a single-precision figure like any number
  // of the log; it is then used at full precision.
  const double size = plain ? double(plainSize) : readNumberInSingleRange(sizeWord);
  const float rate =
      plain ? static_cast<float>(static_cast<double>(plainRate)) : readSingle(rateWord);
  context.call.fileRate = rate;
  context.call.fileSeconds = rate == 0 ? 1.0f : checkedSingle(size / double(rate));
  // Whole sizes add without rounding.
  const auto wholeSize = static_cast<std::int64_t>(plainSize);
  const std::int64_t before = f.classBytes;
  f.classBytes = plain ? addBytes(f.classBytes, wholeSize) : FileTransfer::addSize(f.classBytes, size);
  f.classSeconds = checkedSingle(f.classSeconds + context.call.fileSeconds);
  f.callBytes = plain ? addBytes(f.callBytes, wholeSize) : FileTransfer::addSize(f.callBytes, size);
  f.callSeconds = checkedSingle(f.callSeconds + context.call.fileSeconds);
  if (f.callSeconds != 0) {
    f.callRate = checkedSingle(double(static_cast<float>(f.callBytes)) /
                               double(f.callSeconds));
  }
  if (f.classSeconds != 0) {
    f.classRate = checkedSingle(double(static_cast<float>(f.classBytes)) /
                                double(f.classSeconds));
  }
  context.sessions().countFile(direction, true, f.classBytes - before);
  const int speedClass = context.stats.pollClass;
  view.showBytes(direction, speedClass, f.classBytes);
  if (f.classRate != 0) {
    view.showRate(direction, speedClass, f.classRate);
  }
}

// Every file counts in exactly one kind: a bundle, packet or ticket in its
// own counter, anything else in otherFiles; a "File:" line for all but
// bundles, packets, tickets and requests.
void countKind(AnalysisContext& context, DirectionFigures& f, const LineWords& line,
               Direction direction) {
  WindowView& view = context.view;
  f.otherFiles += 1;
  const FileKind kind = fileKindOf(FileTransfer::fileKindText(line.word(4)));
  if (kind == FileKind::Packet) {
    f.packets += 1;
    f.otherFiles -= 1;
    view.showFileCount(direction, FileCount::Packets, f.packets);
  } else if (kind == FileKind::Bundle) {
    f.bundles += 1;
    f.otherFiles -= 1;
    view.showFileCount(direction, FileCount::Bundles, f.bundles);
  } else if (kind == FileKind::Tic) {
    f.tics += 1;
    f.otherFiles -= 1;
    view.showFileCount(direction, FileCount::Tics, f.tics);
  } else if (kind == FileKind::Other) {
    writeFileLine(context);
  }
  if (f.otherFiles != 0) {
    view.showFileCount(direction, FileCount::Other, f.otherFiles);
  }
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

void FileTransfer::account(AnalysisContext& context, Direction direction, CallSide side) {
  const LineWords& line = context.line();
  DirectionFigures f = figuresOf(context, direction);
  const bool incomplete = line.word(6) == "(incomplete)";

  if (side == CallSide::Outgoing && incomplete) {
    f.fileErrors += 1;
    context.stats.otherErrors -= 1;
    context.view.showFileErrors(direction, f.fileErrors);
  }
  if (!incomplete) addCompleteFile(context, f, line, direction);
  if (incomplete) context.sessions().countFile(direction, false, 0);
  countKind(context, f, line, direction);
}

void FileTransfer::writeRequestLine(AnalysisContext& context) {
  const LineWords& line = context.line();
  TextOutput& report = context.report;
  report.write("                     ");
  report.write(line.word(3));
  report.write("   ");
  report.write(line.word(4));
  report.endLine();
}

}  // namespace talmor
