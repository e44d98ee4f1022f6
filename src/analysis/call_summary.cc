#include "analysis/call_summary.h"

#include "analysis/checked_single.h"
#include "analysis/number_text.h"
#include "app/run_context.h"

namespace talmor {

std::string CallSummary::sizeText(std::int64_t bytes) {
  if (bytes < 10240) return joinedInteger(bytes) + "b";
  return joinedNumber(static_cast<double>(bytes) / 1024.0) + "kb";
}

void CallSummary::finish(Run& run) {
  const LineWords& line = run.line();
  if (line.word(5).find(':') != std::string_view::npos) {
    const CallState& call = run.call;
    TextOutput& report = run.report;
    report.write("                     Trans:  Sent");
    report.write(sizeText(call.callBytesSent));
    report.write(" at");
    report.write(plainNumber(call.callRateSent));
    report.write("cps / Rcvd");
    report.write(sizeText(call.callBytesReceived));
    report.write(" at");
    report.write(plainNumber(call.callRateReceived));
    report.write("cps.");
    report.endLine();

    report.write("                     Online: ");
    report.write(line.word(5));
    report.write(" Cost: ");
    report.write(line.word(6));
    report.endLine();

    Statistics& stats = run.stats;
    stats.costTotal = checkedSingle(stats.costTotal + readSingle(line.word(6)));
    stats.writeCost(run.screen);
  }
  clearCall(run.identity);
}

void CallSummary::clearCall(RemoteIdentity& identity) {
  identity.identified = false;
  identity.connectWritten = false;
  identity.unexpectedCount = 0;
  identity.addressSearchIndex = 0;
  for (std::string& entry : identity.unexpectedPasswords) entry.clear();
  for (std::string& entry : identity.akaList) entry.clear();
}

}  // namespace talmor
