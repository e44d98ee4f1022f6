#include "analysis/call_summary.h"

#include <algorithm>
#include <cstdint>

#include "analysis/analysis_context.h"
#include "analysis/checked_single.h"
#include "analysis/number_reading.h"
#include "platform/text_output.h"
#include "screen/number_format.h"
#include "screen/window_view.h"

namespace talmor {

namespace {

// Hands the pieces of the size text of a byte total to `append`.
template <typename Append>
void formSizeText(std::int64_t bytes, Append append) {
  if (bytes < 10240) {
    append(JoinedText(bytes).view());
    append("b");
  } else {
    append(JoinedText(static_cast<double>(bytes) / 1024.0).view());
    append("kb");
  }
}

}  // namespace

void CallSummary::finish(AnalysisContext& context) {
  const LineWords& line = context.line();
  if (line.word(5).find(':') != std::string_view::npos) {
    const CallState& call = context.call;
    TextOutput& report = context.report;
    report.write("                     Trans:  Sent");
    auto write = [&report](std::string_view piece) { report.write(piece); };
    formSizeText(call.callBytesSent, write);
    report.write(" at");
    report.write(JoinedText(call.callRateSent).view());  // the plain number:
    report.write(" cps / Rcvd");                          // its trailing blank
    formSizeText(call.callBytesReceived, write);
    report.write(" at");
    report.write(JoinedText(call.callRateReceived).view());
    report.write(" cps.");
    report.endLine();

    report.write("                     Online: ");
    report.write(line.word(5));
    report.write(" Cost: ");
    report.write(line.word(6));
    report.endLine();

    const float cost = readSingle(line.word(6));
    context.figures.cost(cost);
    context.sessions().addCost(cost);
  }
  clearCall(context.identity);
}

void CallSummary::clearCall(RemoteIdentity& identity) {
  identity.identified = false;
  identity.connectWritten = false;
  identity.addressSearchIndex = 0;
  // Positions past the count are empty already.
  const int used = std::min(identity.unexpectedCount, RemoteIdentity::kMaxUnexpected);
  for (int i = 1; i <= used; ++i) identity.unexpectedPasswords[i].clear();
  identity.unexpectedCount = 0;
  // Positions past akaEnd hold no text: only those up to it are looked at
  // (the list spans two dozen cache lines).
  const int end = std::min(identity.akaEnd, RemoteIdentity::kMaxAka);
  for (int i = 0; i <= end; ++i) {
    if (!identity.akaList[i].empty()) identity.akaList[i].clear();
  }
  identity.akaEnd = 0;  // all empty now
}

}  // namespace talmor
