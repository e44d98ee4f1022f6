// Fuzz target: the whole program in batch mode on arbitrary bytes.
//
// The input's first line (at most 120 bytes) is the command tail, the rest
// is the log. Everything runs inside one temporary mailer directory, which
// is also the working directory, emptied before each input. A "\" or a "/"
// that does not begin a token becomes "_", so that no option can name a
// file outside that directory; its subdirectory BBS takes the screen files
// of "/BBS=BBS".
//
// An input whose first line begins with "@STATE" is a state file instead:
// the rest of that line is the tail (--INCREMENTAL added), then comes the
// log, then, after a line "@@EDITS", edits of the state. An incremental run
// reads the log up to the line end nearest its middle and saves its state;
// the edits are made to that state file (each: two bytes of a position,
// taken modulo the bytes before the checksum, one byte of a length, and
// that many bytes written there), its checksum is made right, and a second
// incremental run reads the whole log from it.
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

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/driver.h"
#include "app/run_context.h"
#include "platform/clock.h"
#include "platform/hash64.h"
#include "platform/record_coding.h"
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

// Everything a run left in the directory goes; BBS stays, emptied.
void emptyDirectory(const std::string& directory) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    if (entry.path().filename() == "BBS") {
      for (const auto& screen : std::filesystem::directory_iterator(entry.path(), ignored)) {
        std::filesystem::remove_all(screen.path(), ignored);
      }
    } else {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void runOnce(const std::string& directory, const std::string& tail) {
  talmor::TextScreen screen;
  talmor::ScriptedConsole console;
  talmor::FixedClock clock("01-05-1996", "12:34:56");
  talmor::Run run(screen, console, clock);
  run.environment = {"FD=" + directory};
  run.commandTail = tail;
  talmor::Driver::execute(run);
}

// The tail as the host hands it over, with nothing that names a file
// outside the directory.
std::string safeTail(std::string tail) {
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char& c = tail[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c == '\\' || c == '\0' || c == '\r' || c == '.' ||
        (c == '/' && i > 0 && tail[i - 1] != ' ')) {
      c = '_';
    }
  }
  return tail;
}

// The state file a run left (the report's name with .STA), empty if none.
std::string stateFileIn(const std::string& directory) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".STA" || extension == ".sta") return entry.path().string();
  }
  return {};
}

void runState(const std::string& directory, const std::string& input, std::size_t split) {
  const std::string tail = safeTail(input.substr(6, split - 6)) + " --INCREMENTAL";
  constexpr std::string_view kEdits = "\n@@EDITS\n";
  const std::size_t editsAt = input.find(kEdits, split);
  const std::string log = input.substr(split + 1, editsAt == std::string::npos
                                                      ? std::string::npos
                                                      : editsAt + 1 - (split + 1));
  const std::string edits =
      editsAt == std::string::npos ? std::string() : input.substr(editsAt + kEdits.size());
  const std::size_t middle = log.find('\n', log.size() / 2);
  writeFile(directory + "/FD.LOG", log.substr(0, middle == std::string::npos ? 0 : middle + 1));
  runOnce(directory, tail);
  const std::string statePath = stateFileIn(directory);
  if (statePath.empty()) return;
  std::string state;
  {
    std::ifstream file(statePath, std::ios::binary);
    state.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  if (state.size() <= 8) return;
  state.resize(state.size() - 8);
  for (std::size_t at = 0; at + 3 <= edits.size();) {
    const std::size_t position =
        (static_cast<unsigned char>(edits[at]) << 8 | static_cast<unsigned char>(edits[at + 1])) %
        state.size();
    const std::size_t length = static_cast<unsigned char>(edits[at + 2]);
    at += 3;
    const std::string bytes = edits.substr(at, length);
    at += bytes.size();
    state.replace(position, std::min(bytes.size(), state.size() - position), bytes);
  }
  talmor::RecordWriter(state).u64(talmor::hash64(state));
  writeFile(statePath, state);
  writeFile(directory + "/FD.LOG", log);
  runOnce(directory, tail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& directory = mailerDirectory();
  emptyDirectory(directory);
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\n');
  const bool hasTail = split != std::string::npos && split <= 120;
  if (hasTail && input.compare(0, 6, "@STATE") == 0) {
    runState(directory, input, split);
    return 0;
  }
  writeFile(directory + "/FD.LOG", hasTail ? input.substr(split + 1) : input);
  runOnce(directory, hasTail ? safeTail(input.substr(0, split)) : std::string());
  return 0;
}
