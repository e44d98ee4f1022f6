// Placeholder until this module is built.
#include "platform/console.h"
#include <cstdio>
namespace talmor {
namespace {
class Batch : public Console {
 public:
  int pollKey() override { return kNoKey; }
  int waitKey() override { return kPlainKey; }
  void bell() override {}
  void messageLine(std::string_view line, MessageStream s) override {
    std::FILE* f = s == MessageStream::Out ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), f); std::fputc('\n', f);
  }
  void finish() override {}
  bool interactive() const override { return false; }
};
}  // namespace
std::unique_ptr<Console> makeBatchConsole() { return std::make_unique<Batch>(); }
std::unique_ptr<Console> openConsole(TextScreen&) { return makeBatchConsole(); }
}  // namespace talmor
