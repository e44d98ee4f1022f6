#include "analysis/file_transfer.h"

#include <cmath>

#include "analysis/analysis_context.h"
#include "analysis/checked_single.h"
#include "figures/byte_total.h"
#include "analysis/number_reading.h"
#include "failure/run_end.h"
#include "platform/text_output.h"

namespace talmor {
namespace {

// The figures of the call in one direction.
struct CallFigures {
  std::int64_t& bytes;
  float& seconds;
  float& rate;
};

CallFigures callFiguresOf(CallState& call, Direction direction) {
  if (direction == Direction::Sent) {
    return {call.callBytesSent, call.callSecondsSent, call.callRateSent};
  }
  return {call.callBytesReceived, call.callSecondsReceived, call.callRateReceived};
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
// of the call, then to those of the speed class, and shown.
void addCompleteFile(AnalysisContext& context, const LineWords& line, Direction direction) {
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
  CallState& call = context.call;
  call.fileRate = rate;
  call.fileSeconds = rate == 0 ? 1.0f : checkedSingle(size / double(rate));
  // Whole sizes add without rounding.
  const auto wholeSize = static_cast<std::int64_t>(plainSize);
  CallFigures f = callFiguresOf(call, direction);
  f.bytes = plain ? addBytes(f.bytes, wholeSize) : FileTransfer::addSize(f.bytes, size);
  f.seconds = checkedSingle(f.seconds + call.fileSeconds);
  if (f.seconds != 0) {
    f.rate = checkedSingle(double(static_cast<float>(f.bytes)) / double(f.seconds));
  }
  context.figures.completeFile(direction, plain, wholeSize, size, call.fileSeconds);
}

// Every file counts in exactly one kind: a bundle, packet or ticket in its
// own counter, anything else among the other files; a "File:" line for all
// but bundles, packets, tickets and requests.
void countKind(AnalysisContext& context, const LineWords& line, Direction direction) {
  const FileKind kind = fileKindOf(FileTransfer::fileKindText(line.word(4)));
  const FileCount count = kind == FileKind::Packet   ? FileCount::Packets
                          : kind == FileKind::Bundle ? FileCount::Bundles
                          : kind == FileKind::Tic    ? FileCount::Tics
                                                     : FileCount::Other;
  context.figures.fileKind(direction, count);
  if (kind == FileKind::Other) writeFileLine(context);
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
  const bool incomplete = line.word(6) == "(incomplete)";

  if (side == CallSide::Outgoing && incomplete) context.figures.fileError(direction);
  if (!incomplete) addCompleteFile(context, line, direction);
  if (incomplete) context.sessions().countFile(direction, false, 0);
  countKind(context, line, direction);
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
