// Fuzz target: the whole program in batch mode on arbitrary bytes.
//
// The input's first line (at most 120 bytes) is the command tail, the rest
// is the log. Everything runs inside one temporary mailer directory, which
// is also the working directory. A "\" or a "/" that does not begin a token
// becomes "_", so that no option can name a file outside that directory;
// its subdirectory BBS takes the screen files of "/BBS=BBS".
//
// Build and run, naming directories by absolute paths (the target changes
// its working directory; new inputs go to the first directory named, the
// seeds are rebuilt by fuzz/make_seeds.sh):
//   CXX=clang++ cmake -S . -B build-fuzz -DTALMOR_FUZZ=ON -DTALMOR_SANITIZE=ON \
//       -DTALMOR_TESTS=OFF && cmake --build build-fuzz
//   build-fuzz/talmor_fuzz -max_len=16384 -dict=$PWD/fuzz/talmor.dict \
//       -artifact_prefix=$PWD/fuzz/crashes/ $PWD/fuzz/corpus $PWD/fuzz/seeds
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/driver.h"
#include "app/run_context.h"
#include "platform/clock.h"
#include "support/fixed_clock.h"
#include "support/scripted_console.h"

namespace {

std::string& directoryName() {
  static std::string name;
  return name;
}

void removeDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(directoryName(), ignored);
}

const std::string& mailerDirectory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/talmor-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    directoryName() = pattern;
    std::atexit(removeDirectory);
    if (::chdir(pattern) != 0) std::abort();
    if (::mkdir("BBS", 0755) != 0) std::abort();
    return std::string(pattern);
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& directory = mailerDirectory();
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\n');
  const bool hasTail = split != std::string::npos && split <= 120;
  std::string tail = hasTail ? input.substr(0, split) : std::string();
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char& c = tail[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c == '\\' || c == '\0' || c == '\r' || c == '.' ||
        (c == '/' && i > 0 && tail[i - 1] != ' ')) {
      c = '_';
    }
  }
  {
    std::ofstream log(directory + "/FD.LOG", std::ios::binary | std::ios::trunc);
    const std::string body = hasTail ? input.substr(split + 1) : input;
    log.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  talmor::TextScreen screen;
  talmor::ScriptedConsole console;
  talmor::FixedClock clock("01-05-1996", "12:34:56");
  talmor::Run run(screen, console, clock);
  run.environment = {"FD=" + directory};
  run.commandTail = tail;
  talmor::Driver::execute(run);
  return 0;
}
