// ScriptedConsole: a console for tests. Keys come from two scripts (those
// waiting at a read, and those answering waits); bells and message lines
// and notices are recorded.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace talmor {

class ScriptedConsole : public Console {
 public:
  // Keys returned by pollKey, one per call, after `skip` calls without one.
  std::deque<int> pollKeys;
  int pollSkip = 0;
  // When set, asked first at every pollKey: a key it gives is returned
  // (kNoKey: the scripts answer).
  std::function<int()> pollHook;
  // Keys returned by waitKey; kPlainKey once the script is used up.
  std::deque<int> waitKeys;
  int bells = 0;
  int waits = 0;
  bool finished = false;
  std::vector<std::pair<MessageStream, std::string>> messages;
  std::vector<std::string> notices;

  int pollKeyNow() override {
    if (pollHook) {
      const int key = pollHook();
      if (key != kNoKey) return key;
    }
    if (pollSkip > 0) {
      --pollSkip;
      return kNoKey;
    }
    if (pollKeys.empty()) return kNoKey;
    const int key = pollKeys.front();
    pollKeys.pop_front();
    return key;
  }
  int waitKey() override {
    ++waits;
    if (waitKeys.empty()) return kPlainKey;
    const int key = waitKeys.front();
    waitKeys.pop_front();
    return key;
  }
  void bell() override { ++bells; }
  void messageLine(std::string_view line, MessageStream stream) override {
    messages.emplace_back(stream, std::string(line));
  }
  void notice(std::string_view text) override { notices.emplace_back(text); }
  void finish() override { finished = true; }
  bool interactive() const override { return false; }
};

}  // namespace talmor
