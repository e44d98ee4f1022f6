// The systemd units of contrib/systemd, as systemd's own tools judge them
// after the program is installed into a prefix: the units are sound for
// `systemd-analyze verify` (which wants the binary and the manual page they
// name), and the service is hardened to a low exposure by
// `systemd-analyze security`. Where systemd-analyze is not installed there
// is nothing to judge them with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_harness.h"

namespace talmor {
namespace {

namespace fs = std::filesystem;

struct Command {
  int status = -1;
  std::string output;  // standard output and error
};

Command run(const std::string& command) {
  Command result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of the first `Key=` line of a unit, empty when there is none.
std::string setting(const std::string& unit, const std::string& key) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// The text after `before` up to the next blank (or the end); empty when
// `before` is not in `text`.
std::string wordAfter(const std::string& text, const std::string& before) {
  const std::size_t at = text.find(before);
  if (at == std::string::npos) return {};
  const std::size_t start = at + before.size();
  return text.substr(start, text.find(' ', start) - start);
}

class SystemdUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    // The offline security check came with systemd 250.
    const Command help = run("systemd-analyze security --help");
    if (help.status != 0 || help.output.find("--offline") == std::string::npos) {
      GTEST_SKIP() << "systemd-analyze with security --offline is not installed";
    }
    prefix_ = h_.path("prefix");
    const Command install = run(std::string(TALMOR_CMAKE) + " --install " +
                                shellQuoted(TALMOR_BUILD_DIR) + " --prefix " + shellQuoted(prefix_));
    ASSERT_EQ(install.status, 0) << install.output;
    ASSERT_TRUE(fs::exists(prefix_ + "/bin/talmor"));
    ASSERT_TRUE(fs::exists(prefix_ + "/share/man/man1/talmor.1"));
    // The JSON document's schema, which the manual page names.
    ASSERT_EQ(readText(prefix_ + "/share/talmor/talmor.schema.json"),
              readText(fs::path(TALMOR_SOURCE_DIR) / "doc/talmor.schema.json"));
    // The units as a sysop installs them, naming the installed binary.
    units_ = h_.path("units");
    fs::create_directory(units_);
    for (const char* name : {"talmor.service", "talmor.path", "talmor.timer"}) {
      std::string unit = readText(fs::path(TALMOR_SOURCE_DIR) / "contrib/systemd" / name);
      for (std::size_t at; (at = unit.find("/usr/local/bin/talmor")) != std::string::npos;) {
        unit.replace(at, 21, prefix_ + "/bin/talmor");
      }
      h_.writeFile(std::string("units/") + name, unit);
    }
    service_ = readText(units_ + "/talmor.service");
  }

  RunHarness h_;
  std::string prefix_;
  std::string units_;
  std::string service_;
};

TEST_F(SystemdUnits, VerifyFindsNothingToSayAfterAnInstall) {
  ASSERT_NE(setting(service_, "ExecStart").find(prefix_ + "/bin/talmor "), std::string::npos);
  const Command verify =
      run("cd " + shellQuoted(units_) + " && MANPATH=" + shellQuoted(prefix_ + "/share/man") +
          " systemd-analyze verify talmor.service talmor.path talmor.timer");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(verify.output, "");
}

TEST_F(SystemdUnits, TheServiceIsHardenedToALowExposure) {
  const Command security =
      run("systemd-analyze security --offline=true " + shellQuoted(units_ + "/talmor.service"));
  EXPECT_EQ(security.status, 0) << security.output;
  const std::string level =
      wordAfter(security.output, "Overall exposure level for talmor.service: ");
  ASSERT_FALSE(level.empty()) << security.output;
  EXPECT_LE(std::stod(level), 3.5) << security.output;
  // The same limit as systemd-analyze checks it itself (in tenths).
  EXPECT_EQ(run("systemd-analyze security --offline=true --threshold=35 " +
                shellQuoted(units_ + "/talmor.service"))
                .status,
            0);
}

// The directories the service may write are the mailer directory and the
// BBS screen directory of its command line, and what it writes is
// readable by the BBS.
TEST_F(SystemdUnits, TheServiceWritesWhereItsRunWrites) {
  const std::string fd = setting(service_, "Environment");
  ASSERT_EQ(fd.substr(0, 3), "FD=");
  const std::string mailer = fd.substr(3);
  const std::string command = setting(service_, "ExecStart");
  std::string bbs = wordAfter(command, "/BBS=");
  ASSERT_FALSE(bbs.empty()) << command;
  if (bbs.back() == '/') bbs.pop_back();
  const std::string writable = " " + setting(service_, "ReadWritePaths") + " ";
  EXPECT_NE(writable.find(" " + mailer + " "), std::string::npos) << writable;
  EXPECT_NE(writable.find(" " + bbs + " "), std::string::npos) << writable;
  EXPECT_EQ(setting(service_, "ProtectSystem"), "strict");
  EXPECT_EQ(setting(service_, "UMask"), "0022");
  EXPECT_EQ(setting(service_, "WorkingDirectory"), mailer);
  EXPECT_NE(command.find(" --incremental "), std::string::npos) << command;
  EXPECT_NE(setting(service_, "User"), "");
}

}  // namespace
}  // namespace talmor
