/*
 * Checks path mapping against real files below the fixture's directory, and failure codes both
 * through real opens and writes and from bare errno values. Most tests are tables: the files are
 * put in place first, then a loop checks each row with EXPECT and prints its input, so one failing
 * row does not hide the others. The test of host errors goes through InputFile and TextOutput and
 * so covers the way from a failed call to its code. The last test calls failureCodeForErrno
 * directly, which reaches errors that are hard to provoke on disk.
 */
#include "platform/dos_path.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "failure/run_end.h"
#include "platform/input_file.h"
#include "platform/signals.h"
#include "platform/text_output.h"
#include "support/file_fixture.h"

namespace talmor {
namespace {

class DosPathTest : public FileFixture {};

TEST_F(DosPathTest, HostPathMatchesComponentsWithoutRegardToCase) {
  put("srv/fido/fd/fd.log", "");
  put("two/fd.log", "");
  // Differs from the file above only in case. /TWO/FD.LOG matches neither exactly and must give
  // Fd.log, the first in byte order, while /two/fd.log must give the exact name although Fd.log
  // sorts before it.
  put("two/Fd.log", "");
  put("Mixed/File.TXT", "");
  struct Case {
    std::string dos;
    std::string host;
  };
  const Case cases[] = {
      {dir + "/SRV/FIDO/FD/FD.LOG", dir + "/srv/fido/fd/fd.log"},
      {dir + "\\SRV\\FIDO\\FD\\FD.LOG", dir + "/srv/fido/fd/fd.log"},
      {dir + "/SRV/FIDO/FD/TALMOR.LOG", dir + "/srv/fido/fd/TALMOR.LOG"},
      {dir + "/TWO/FD.LOG", dir + "/two/Fd.log"},
      {dir + "/two/fd.log", dir + "/two/fd.log"},
      {dir + "/mixed/file.txt", dir + "/Mixed/File.TXT"},
      {dir + "/NOPE/FD.LOG", dir + "/NOPE/FD.LOG"},
      {dir + "//SRV\\/FIDO\\", dir + "/srv/fido"},
      {dir + "/SRV/./FIDO/../FIDO", dir + "/srv/./fido/../fido"},
      // Below a directory that is not there nothing is looked for.
      {dir + "/NOPE/../SRV/FIDO", dir + "/NOPE/../SRV/FIDO"},
      {dir + "/NOPE/SRV/FIDO/FD/FD.LOG", dir + "/NOPE/SRV/FIDO/FD/FD.LOG"},
      {"", ""},
      {"\\", "/"},
  };
  // No typed spelling is passed, so names that match nothing, such as TALMOR.LOG, keep the letters
  // of the DOS path.
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;
}

TEST_F(DosPathTest, HostPathGivesANewNameTheLettersTyped) {
  put("srv/fd/Old.Txt", "");
  put("srv/fd/REPORT.TXT", "");
  struct Case {
    std::string dos, typed, host;
  };
  const std::string up = dir + "/SRV/FD/";
  // The same length as `up`, as hostPath requires, but with "Fd" where the disk has "fd": the
  // expected paths show that a directory found on disk keeps its own spelling, not the typed one.
  const std::string typed = dir + "/srv/Fd/";
  const Case cases[] = {
      // Nothing matches: the letters typed.
      {up + "NEW.TXT", typed + "new.txt", dir + "/srv/fd/new.txt"},
      {up + "NEW.TXT", typed + "New.tXt", dir + "/srv/fd/New.tXt"},
      {up + "NO\\NEW.TXT", typed + "no\\new.txt", dir + "/srv/fd/no/new.txt"},
      // What exists is found whatever was typed.
      {up + "OLD.TXT", typed + "old.txt", dir + "/srv/fd/Old.Txt"},
      {up + "REPORT.TXT", typed + "report.txt", dir + "/srv/fd/REPORT.TXT"},
      // A spelling of another length is no spelling of this path.
      {up + "NEW.TXT", typed + "new.txtx", dir + "/srv/fd/NEW.TXT"},
      {up + "NEW.TXT", "", dir + "/srv/fd/NEW.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.dos, c.typed), c.host) << c.typed;
}

TEST_F(DosPathTest, HostPathOfARelativeNameAndADriveLetter) {
  put("srv/fd.log", "");
  // The working directory belongs to the whole process, so it is put back at the end. The checks
  // between are EXPECT, which does not return early and skip that step.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // The first component has nothing before it, so it is searched for in ".", and the result gains
  // no "./" prefix.
  EXPECT_EQ(hostPath("SRV\\FD.LOG"), "srv/fd.log");
  EXPECT_EQ(hostPath(".\\SRV\\FD.LOG"), "./srv/fd.log");
  // "C:" is looked up like any other name. Nothing here matches it, so the rest is copied and only
  // the separators change.
  EXPECT_EQ(hostPath("C:\\FD\\FD.LOG"), "C:/FD/FD.LOG");
  std::filesystem::current_path(before);
}

TEST_F(DosPathTest, HostErrorsBecomeFailureCodes) {
  put("fd/fd.log", "line\r\n");
  put("plain", "");
  InputFile input;
  TextOutput output;
  struct Case {
    const char* what;
    // Held as a function so that it runs inside codeOf in the loop, not while the table is being
    // built.
    std::function<void()> action;
    int code;
  };
  // The first two rows both fail with ENOENT in the system, and only the look at the parent
  // directory separates their codes. The row with "/FD" expects the code for a directory, which
  // needs the name to be resolved to "fd" first. The name of 300 letters exceeds the 255 bytes
  // that Linux file systems commonly allow.
  const Case cases[] = {
      {"missing log", [&] { input.open(dir + "/fd/none.log", openFiles); },
       kCodeFileNotFound},
      {"missing directory", [&] { input.open(dir + "/nodir/fd.log", openFiles); },
       kCodePathNotFound},
      {"file as directory", [&] { input.open(dir + "/plain/fd.log", openFiles); },
       kCodePathNotFound},
      {"directory as log", [&] { input.open(dir + "/FD", openFiles); },
       kCodePathFileAccess},
      {"empty name", [&] { input.open("", openFiles); }, kCodeBadFileName},
      {"output in missing directory",
       [&] { output.create(dir + "/nodir/TALMOR.LOG", openFiles); },
       kCodePathNotFound},
      {"directory as output", [&] { output.create(dir + "/fd", openFiles); },
       kCodePathFileAccess},
      {"name too long",
       [&] { output.create(dir + "/" + std::string(300, 'N'), openFiles); },
       kCodeBadFileName},
      {"disk full",
       [&] {
         // /dev/full opens normally and fails writes with ENOSPC. The close is part of the action
         // because buffered text may not meet the error until then.
         output.create("/dev/full", openFiles);
         output.writeLine("x");
         output.close();
       },
       kCodeDiskFull},
  };
  for (const Case& c : cases) EXPECT_EQ(codeOf(c.action), c.code) << c.what;
}

TEST(FailureCodes, ForHostErrors) {
  struct Case {
    int error;
    int code;
  };
  // ENOENT is plain file not found here, since without a path there is no parent to examine. EBADF
  // has no case of its own and checks the default, which EIO takes too.
  const Case cases[] = {
      {ENOENT, kCodeFileNotFound},     {ENOTDIR, kCodePathNotFound},
      {ENAMETOOLONG, kCodeBadFileName}, {EINVAL, kCodeBadFileName},
      {EISDIR, kCodePathFileAccess},    {EACCES, kCodePermissionDenied},
      {EPERM, kCodePermissionDenied},   {EROFS, kCodePermissionDenied},
      {ENOSPC, kCodeDiskFull},          {EDQUOT, kCodeDiskFull},
      {EIO, kCodeDeviceIo},             {EMFILE, kCodeTooManyFiles},
      {ENFILE, kCodeTooManyFiles},      {ENOMEM, kCodeOutOfMemory},
      {ENOMEDIUM, kCodeDiskNotReady},   {EBADF, kCodeDeviceIo},
  };
  for (const Case& c : cases) EXPECT_EQ(failureCodeForErrno(c.error), c.code) << c.error;
}

}  // namespace
}  // namespace talmor
