/*
 * Checks how BinkdMessage::read turns the text of a log line into a kind and its fields, and how
 * failureClassOf sorts failure reasons. The tests mostly walk a table: a row holds a text and the
 * values expected of it, and the text is streamed into the check so that a failure names its row.
 * The rate of a transfer is held against std::from_chars instead of written-out results. A message
 * holds views into the text it was read from, so the strings in the tables and loops have to
 * outlive it.
 */
#include "binkd/binkd_message.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "binkd/failure_reason.h"

namespace talmor {
namespace {

using Kind = BinkdMessage::Kind;
using D = BinkdDirection;

TEST(BinkdMessage, SessionStartInEveryForm) {
  struct Case {
    std::string text;
    D direction;
    std::string host, ip;
  };
  const Case cases[] = {
      {"incoming session with bbs.example.org [192.0.2.7]", D::Incoming, "bbs.example.org", "192.0.2.7"},
      {"incoming session with 127.0.0.1", D::Incoming, "127.0.0.1", ""},
      {"outgoing session with node.example.net:24554 [198.51.100.4]", D::Outgoing,
       "node.example.net:24554", "198.51.100.4"},
      {"outgoing session with 127.0.0.1:24554", D::Outgoing, "127.0.0.1:24554", ""},
      {"incoming session with bbs.example.org [192.0.2.7] (40512)", D::Incoming, "bbs.example.org",
       "192.0.2.7"},
      {"incoming session with bbs.example.org (40512)", D::Incoming, "bbs.example.org", ""},
      {"session with old.example (203.0.113.5)", D::Unknown, "old.example", "203.0.113.5"},
      {"session with [2001:db8::1]", D::Unknown, "[2001:db8::1]", ""},
  };
  for (const Case& c : cases) {
    const BinkdMessage m = BinkdMessage::read('+', c.text);
    EXPECT_EQ(m.kind, Kind::SessionStart) << c.text;
    EXPECT_EQ(m.direction, c.direction) << c.text;
    EXPECT_EQ(m.host, c.host) << c.text;
    EXPECT_EQ(m.ip, c.ip) << c.text;
  }
}

// The level takes part in the choice of kind: "receiving of z.pkt interrupted at 1024" is an Error
// at '?' but a Skipped file at '-'. Names lose their directories, whether these are split by "/"
// or "\", and keep their blanks. 18446744073709551616 is 2^64, one more than a std::uint64_t
// holds, so that line must come out Unreadable and not with a size wrapped to 0.
TEST(BinkdMessage, TransfersAndFilesNotMoved) {
  struct Case {
    char level;
    std::string text;
    Kind kind;
    std::string name;
    std::uint64_t size;
    double cps;
  };
  const Case cases[] = {
      {'+', "sent: /var/spool/ftn/outb/01f40034.su0 (56789, 28394.50 CPS, 2:5020/52@fidonet)",
       Kind::Sent, "01f40034.su0", 56789, 28394.5},
      {'+', "rcvd: 0df9b0c6.pkt (1644, 1644.00 CPS, 2:5020/52@fidonet)", Kind::Received,
       "0df9b0c6.pkt", 1644, 1644},
      {'+', "rcvd: name with blanks.zip (0, 0.00 CPS, 2:5020/52)", Kind::Received,
       "name with blanks.zip", 0, 0},
      {'+', "sent: C:\\FTN\\OUT\\x.pkt (5, 5.00 CPS, 1:1/1)", Kind::Sent, "x.pkt", 5, 5},
      {'+', "x.pkt skipped by remote", Kind::Skipped, "x.pkt", 0, 0},
      {'+', "remote already has /out/y.tic", Kind::Skipped, "y.tic", 0, 0},
      {'?', "receiving of z.pkt interrupted at 1024", Kind::Error, "", 0, 0},
      {'-', "receiving of z.pkt interrupted at 1024", Kind::Skipped, "z.pkt", 0, 0},
      {'+', "already have a.pkt (/in/a.pkt, 100 bytes)", Kind::Skipped, "a.pkt", 0, 0},
      {'+', "skipping b.pkt (non-destructive skip)", Kind::Skipped, "b.pkt", 0, 0},
      // Damaged transfer lines are no transfers: lines not understood.
      {'+', "sent: x.pkt (abc, 5.00 CPS, 1:1/1)", Kind::Unreadable, "", 0, 0},
      {'+', "rcvd: x.pkt (5, 5.00, 1:1/1)", Kind::Unreadable, "", 0, 0},
      {'+', "rcvd: x.pkt", Kind::Unreadable, "", 0, 0},
      {'+', "rcvd: x.pkt (18446744073709551616, 5.00 CPS, 1:1/1)", Kind::Unreadable, "", 0, 0},
  };
  for (const Case& c : cases) {
    const BinkdMessage m = BinkdMessage::read(c.level, c.text);
    EXPECT_EQ(m.kind, c.kind) << c.text;
    // Compared for the Unreadable rows too: name and figures must stay at their empty values even
    // where a part could be read, such as the size 5 in "rcvd: x.pkt (5, 5.00, 1:1/1)".
    EXPECT_EQ(m.name, c.name) << c.text;
    EXPECT_EQ(m.size, c.size) << c.text;
    // Lets a difference of a few last bits pass; the next test asks for the exact figure.
    EXPECT_DOUBLE_EQ(m.cps, c.cps) << c.text;
  }
}

// The rate of a transfer line is the figure std::from_chars reads from its
// text, to the last bit, in the form binkd writes and in any other: every
// count of digits and decimals, leading zeros, an exponent, a point with
// nothing after it, no digit before it, figures past what a double holds
// exactly; random ones too. A rate from_chars does not read (or one below
// 0) makes no transfer.
TEST(BinkdMessage, TheRateIsTheFigureOfItsTextToTheLastBit) {
  // 4503599627370496.5 is 2^52 plus a half, where neighbouring doubles are 1 apart, so it must
  // round to the even 4503599627370496. "1.5e" and "12.34.56" are read by from_chars only in part,
  // and "+5.00" not at all, since it takes no plus sign. "inf" it does read, and that is not below
  // 0, so the text is expected to make a transfer.
  std::vector<std::string> rates = {
      "0.00",   "1644.00",  "28394.50", "0.01",    "0.1",     "0.3",          "5",
      "007.50", "12.",      ".5",       "1e3",     "2.5E-2",  "1.5e",         "-0.00",
      "-5.00",  "inf",      "nan",      "0x10",    "+5.00",   "999999999999.99",
      "9999999999999.99",   "123456789012345",     "1234567890123456", "0.000000000000001",
      "0.0000000000000001", "4503599627370496.5",  "12.34.56", "",     "abc",
  };
  // The seed is fixed, so the texts are the same on every run and a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    // One digit comes first, then up to 13 more and up to 4 decimals: at most 18 digits, past the
    // 15 a double is sure to keep. A first digit of 0 gives leading zeros.
    const int whole = static_cast<int>(random() % 14);
    const int decimals = static_cast<int>(random() % 5);
    std::string rate = std::to_string(random() % 10) ;
    for (int d = 0; d < whole; ++d) rate.push_back(static_cast<char>('0' + random() % 10));
    if (decimals > 0) rate.push_back('.');
    for (int d = 0; d < decimals; ++d) rate.push_back(static_cast<char>('0' + random() % 10));
    rates.push_back(rate);
  }
  for (const std::string& rate : rates) {
    const std::string text = "sent: /out/a.pkt (5, " + rate + " CPS, 1:1/1)";
    const BinkdMessage m = BinkdMessage::read('+', text);
    double expected = 0;
    const auto read = std::from_chars(rate.data(), rate.data() + rate.size(), expected);
    // from_chars stops without an error at the first character it cannot use, so success alone is
    // not enough: "0x10" reads as 0 and stops at the "x".
    const bool whole = read.ec == std::errc() && read.ptr == rate.data() + rate.size();
    // The negated >= also turns away a NaN, for which the comparison is false. -0.00 compares
    // equal to 0 and stays.
    if (!whole || !(expected >= 0)) {
      // No transfer: a line not understood.
      EXPECT_EQ(m.kind, Kind::Unreadable) << rate;
      continue;
    }
    ASSERT_EQ(m.kind, Kind::Sent) << rate;
    // Compares bits, since == would let 0.0 pass for the -0.0 that "-0.00" has to give.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(m.cps), std::bit_cast<std::uint64_t>(expected)) << rate;
  }
}

// "to" means Outgoing, "from" Incoming, and "?" leaves the direction Unknown and the address
// empty. In each pair the sent figure comes first: "S/R: 1/2 (812/22124 bytes)" is 1 file of 812
// bytes sent and 2 files of 22124 bytes received. A result other than OK or failed, or a missing
// last bracket, spoils the whole line.
TEST(BinkdMessage, DoneLines) {
  struct Case {
    std::string text;
    bool taken;
    D direction;
    std::string address;
    bool ok;
    std::uint64_t fs, fr, bs, br;
  };
  const Case cases[] = {
      {"done (to 2:5020/52@fidonet, OK, S/R: 1/2 (812/22124 bytes))", true, D::Outgoing,
       "2:5020/52@fidonet", true, 1, 2, 812, 22124},
      {"done (from 2:5020/52@fidonet, failed, S/R: 0/6 (0/3840 bytes))", true, D::Incoming,
       "2:5020/52@fidonet", false, 0, 6, 0, 3840},
      {"done (?, failed, S/R: 0/0 (0/0 bytes))", true, D::Unknown, "", false, 0, 0, 0, 0},
      {"done (from 2:1/1, maybe, S/R: 0/0 (0/0 bytes))", false, D::Unknown, "", false, 0, 0, 0, 0},
      {"done (from 2:1/1, OK, S/R: 0/0 (0/0 bytes)", false, D::Unknown, "", false, 0, 0, 0, 0},
      {"done", false, D::Unknown, "", false, 0, 0, 0, 0},
      {"done (to 2:1/1, OK, S/R: 0/0 (18446744073709551616/0 bytes))", false, D::Unknown, "",
       false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const BinkdMessage m = BinkdMessage::read('+', c.text);
    EXPECT_EQ(m.kind == Kind::Done, c.taken) << c.text;
    // A "done" line that cannot be read is one not understood.
    if (!c.taken && c.text.starts_with("done ")) {
      // The bare "done" has no blank after it and does not get here: of it the test asks only that
      // it is not Done.
      EXPECT_EQ(m.kind, Kind::Unreadable) << c.text;
    }
    if (!c.taken) continue;
    EXPECT_EQ(m.direction, c.direction) << c.text;
    EXPECT_EQ(m.address, c.address) << c.text;
    EXPECT_EQ(m.ok, c.ok) << c.text;
    EXPECT_EQ(m.filesSent, c.fs) << c.text;
    EXPECT_EQ(m.filesReceived, c.fr) << c.text;
    EXPECT_EQ(m.bytesSent, c.bs) << c.text;
    EXPECT_EQ(m.bytesReceived, c.br) << c.text;
  }
}

// All three text fields are compared for each row, so a field that does not belong to the kind
// must stay empty. What follows the address in an "addr:" line lands in value. A '?' line that has
// the form of a failed connection is ConnectFailed, with the reason cut out after the colon; other
// error lines keep their whole text as the reason.
TEST(BinkdMessage, IdentityCallsAndErrors) {
  struct Case {
    char level;
    std::string text;
    Kind kind;
    std::string address, value, reason;
  };
  const Case cases[] = {
      {'+', "addr: 2:5020/52@fidonet", Kind::Address, "2:5020/52@fidonet", "", ""},
      {'+', "addr: 2:5020/53@fidonet (n/a or busy)", Kind::Address, "2:5020/53@fidonet",
       "(n/a or busy)", ""},
      {'-', "SYS Example BBS", Kind::SystemName, "", "Example BBS", ""},
      {'-', "ZYZ Jane Sysop", Kind::Sysop, "", "Jane Sysop", ""},
      {'-', "LOC Town, Country", Kind::Location, "", "Town, Country", ""},
      {'-', "VER binkd/1.1a-115/Linux binkp/1.1", Kind::Mailer, "", "binkd/1.1a-115/Linux binkp/1.1", ""},
      {'+', "pwd protected session (MD5)", Kind::Secure, "", "MD5", ""},
      {'+', "pwd protected session (plain text)", Kind::Secure, "", "plain text", ""},
      {'+', "call to 2:5020/52@fidonet", Kind::CallTo, "2:5020/52@fidonet", "", ""},
      {'?', "connection to 2:5020/52@fidonet failed: {110} Connection timed out",
       Kind::ConnectFailed, "2:5020/52@fidonet", "", "{110} Connection timed out"},
      {'?', "`PWD': incorrect password", Kind::Error, "", "", "`PWD': incorrect password"},
      {'!', "cannot open log", Kind::Error, "", "", "cannot open log"},
      {' ', "BEGIN, binkd/1.1a-115/Linux -C /etc/binkd/binkd.conf", Kind::Begin, "", "", ""},
      {' ', "session closed, quitting...", Kind::Other, "", "", ""},
      {'-', "receiving x.pkt (5000 byte(s), off 0)", Kind::Other, "", "", ""},
  };
  for (const Case& c : cases) {
    const BinkdMessage m = BinkdMessage::read(c.level, c.text);
    EXPECT_EQ(m.kind, c.kind) << c.text;
    EXPECT_EQ(m.address, c.address) << c.text;
    EXPECT_EQ(m.value, c.value) << c.text;
    EXPECT_EQ(m.reason, c.reason) << c.text;
  }
}

// A word further on in the text must not decide the class: "rerror: Bad password" is a
// RemoteError, not Password, and "no AKAs in common domains or all AKAs are busy" is NoCommonAka,
// not Busy.
TEST(FailureReason, ClassesByTheLeadingText) {
  struct Case {
    std::string reason;
    FailureClass expected;
  };
  const Case cases[] = {
      {"recv: connection closed by foreign host", FailureClass::ConnectionClosed},
      {"send: Broken pipe", FailureClass::ConnectionClosed},
      {"timeout!", FailureClass::Timeout},
      {"`PWD': incorrect password", FailureClass::Password},
      {"`CRAM-MD5-18a4a700f3508ca38c7805339f94214f': incorrect password", FailureClass::Password},
      {"unexpected password from the remote: secret", FailureClass::Password},
      {"Secure AKA 2:1/2@fidonet busy, drop the session", FailureClass::Busy},
      {"got M_BSY: Too many servers", FailureClass::Busy},
      {"rerror: Bad password", FailureClass::RemoteError},
      {"no AKAs in common domains or all AKAs are busy", FailureClass::NoCommonAka},
      {"called 2:5020/52@fidonet, but remote has no such AKA", FailureClass::NoCommonAka},
      {"connection to 2:1/1 failed: refused", FailureClass::NotConnected},
      {"Remote IP check failed", FailureClass::Other},
      {"", FailureClass::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(failureClassOf(c.reason), c.expected) << c.reason;
}

}  // namespace
}  // namespace talmor
