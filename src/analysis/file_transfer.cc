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

bool isBundleDay(std::string_view kind) {
  static constexpr std::string_view kDays[] = {"SU", "MO", "TU", "WE",
                                               "TH", "FR", "SA"};
  const std::string_view day = kind.substr(0, 2);
  for (std::string_view d : kDays) {
    if (day == d) return true;
  }
  return false;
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
    // The size must fit a single-precision figure like any number of the
    // log; it is then used at full precision.
    const double size = readNumberInSingleRange(line.word(5));
    const float rate = readSingle(line.word(6));
    run.call.fileRate = rate;
    run.call.fileSeconds = rate == 0 ? 1.0f : checkedSingle(size / double(rate));
    f.classBytes = addSize(f.classBytes, size);
    f.classSeconds = checkedSingle(f.classSeconds + run.call.fileSeconds);
    f.callBytes = addSize(f.callBytes, size);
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

  // Every file counts in exactly one kind.
  f.otherFiles += 1;
  const std::string_view kind = fileKindText(line.word(4));
  if (isBundleDay(kind)) {
    const char last = kind.back();
    if (last >= '0' && last <= '9') {
      f.bundles += 1;
      f.otherFiles -= 1;
      Statistics::writeFileCount(screen, f.bundlesCell, f.bundles);
    } else {
      writeFileLine(run);
    }
  } else if (kind != "PKT" && kind != "TIC" && kind != "REQ") {
    writeFileLine(run);
  }
  if (kind == "PKT") {
    f.packets += 1;
    f.otherFiles -= 1;
    Statistics::writeFileCount(screen, f.packetsCell, f.packets);
  }
  if (kind == "TIC") {
    f.tics += 1;
    f.otherFiles -= 1;
    Statistics::writeFileCount(screen, f.ticsCell, f.tics);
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
