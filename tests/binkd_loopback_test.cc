// Real binkd logs: three to five binkd nodes on 127.0.0.1, each on its own
// port with its own configuration and directories in a temporary
// directory, exchange files (a poll with a password, one without, a wrong
// password, a call to a port where nobody listens, two sessions at once,
// a session killed in the middle). The logs they write are then read: every
// session the report shows has the totals of its "done" line, the node
// summary adds up to them, and the files the nodes moved are the files the
// report lists. Every binkd run is bounded in time and stopped by the test.
// Over these logs and the fixtures, the node summary and Debian's
// binkdlogstat (of the binkd package) agree node by node where they count
// the same thing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/node_summary.h"
#include "failure/run_end.h"
#include "screen/number_format.h"
#include "support/binary_run.h"
#include "support/mailer_directory.h"
#include "support/run_harness.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kBinkd = "/usr/sbin/binkd";
constexpr const char* kBinkdlogstat = "/usr/sbin/binkdlogstat";

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// binkd started in a process group of its own, its output to /dev/null.
pid_t startBinkd(const std::vector<std::string>& arguments) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kBinkd));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(kBinkd, argv.data());
  ::_exit(127);
}

// Waits up to `limit` for the process; then its group is killed. Returns
// whether it ended by itself.
bool waitOrKill(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

struct Node {
  std::string name;     // a, b, ...
  std::string address;  // 2:1/N@fidonet
  int port = 0;
  std::string dir;

  std::string config() const { return dir + "/binkd.cfg"; }
  std::string log() const { return dir + "/binkd.log"; }
  // A file of `size` bytes queued for `to` (net 1, node n).
  void queue(int node, const std::string& file, std::size_t size, bool sparse = false) const {
    const std::string path = dir + "/files/" + file;
    if (sparse) {
      writeWholeFile(path, "");
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    } else {
      std::string bytes(size, '\0');
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + size) & 0xFF);
      writeWholeFile(path, bytes);
    }
    char flo[32];
    std::snprintf(flo, sizeof flo, "/outb/0001%04x.flo", node);
    const std::string list = readWholeFile(dir + flo) + path + "\n";
    writeWholeFile(dir + flo, list);
  }
};

class BinkdLoopback : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::access(kBinkd, X_OK) != 0) return;
    home_ = new MailerDirectory();
    // a answers; b has a password with a, c a wrong one, d none, e is
    // killed in the middle of a session. b also calls 2:1/9, where
    // nobody listens.
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
      Node node{names[i], "2:1/" + std::to_string(i + 1) + "@fidonet", freePort(),
                home_->path + "/" + names[i]};
      for (const char* sub : {"", "/outb", "/in", "/tmp", "/files"}) fs::create_directories(node.dir + sub);
      nodes_.push_back(node);
    }
    const int deadPort = freePort();
    auto peer = [](const Node& n, const std::string& password) {
      return "node " + n.address + " 127.0.0.1:" + std::to_string(n.port) + " " + password + "\n";
    };
    const Node& a = nodes_[0];
    for (const Node& n : nodes_) {
      std::string config = "log " + n.log() + "\nloglevel 4\nconlog 0\n" +
                           "domain fidonet " + n.dir + "/outb 2\naddress " + n.address + "\n" +
                           "sysname \"Node " + n.name + "\"\nsysop \"Sysop " + n.name + "\"\n" +
                           "location \"Town " + n.name + "\"\nnodeinfo 115200,TCP,BINKP\n" +
                           "iport " + std::to_string(n.port) + "\npid-file " + n.dir + "/binkd.pid\n" +
                           "inbound " + n.dir + "/in\ninbound-nonsecure " + n.dir + "/in\n" +
                           "temp-inbound " + n.dir + "/tmp\n";
      if (n.name == "a") {
        config += peer(nodes_[1], "secret") + peer(nodes_[2], "right") + peer(nodes_[4], "kill");
      } else if (n.name == "b") {
        config += peer(a, "secret") + "node 2:1/9@fidonet 127.0.0.1:" + std::to_string(deadPort) + " -\n";
      } else if (n.name == "c") {
        config += peer(a, "wrong");
      } else if (n.name == "d") {
        config += peer(a, "-");
      } else {
        config += peer(a, "kill");
      }
      writeWholeFile(n.config(), config);
    }
    const Node& b = nodes_[1];
    const Node& c = nodes_[2];
    const Node& d = nodes_[3];
    const Node& e = nodes_[4];
    const pid_t server = startBinkd({"-s", a.config()});
    // The server listens once its log says so.
    for (int i = 0; i < 250 && readWholeFile(a.log()).find("listen on") == std::string::npos; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    auto poll = [](const Node& n, const std::string& address) {
      return waitOrKill(startBinkd({"-p", "-P", address, n.config()}), 20s);
    };
    // A poll with a password, files both ways.
    b.queue(1, "b2a.pkt", 5000);
    a.queue(2, "a2b.pkt", 7000);
    a.queue(2, "a2b.tic", 300);
    poll(b, a.address);
    // Without a password.
    d.queue(1, "d2a.pkt", 3000);
    poll(d, a.address);
    // A wrong password: nothing moves.
    c.queue(1, "c2a.pkt", 1000);
    poll(c, a.address);
    // Nobody listens.
    poll(b, "2:1/9@fidonet");
    // Two at once.
    // Files large enough that the sessions last long enough to meet.
    b.queue(1, "b2a-2.pkt", std::size_t{16} << 20);
    d.queue(1, "d2a-2.pkt", std::size_t{12} << 20);
    a.queue(4, "a2d.pkt", 1234);
    const pid_t first = startBinkd({"-p", "-P", a.address, b.config()});
    const pid_t second = startBinkd({"-p", "-P", a.address, d.config()});
    waitOrKill(first, 20s);
    waitOrKill(second, 20s);
    // Killed in the middle of a file far too large to be done by then.
    e.queue(1, "huge.bin", std::size_t{8} << 30, true);
    const pid_t killed = startBinkd({"-p", "-P", a.address, e.config()});
    for (int i = 0; i < 500 && readWholeFile(e.log()).find("sending ") == std::string::npos; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(500ms);
    waitOrKill(killed, 0ms);
    // The server's child sees the connection go.
    std::this_thread::sleep_for(500ms);
    ::kill(-server, SIGTERM);
    waitOrKill(server, 5s);
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    if (home_ == nullptr) GTEST_SKIP() << kBinkd << " is not installed (scripts/install-deps test)";
  }

  // Talmor over a node's log, its outputs in the node's directory.
  static void readLog(const Node& n) {
    BinaryRun run;
    run.directory = n.dir;
    run.fd = "/nonexistent";
    run.arguments = {"--binkd", "/LOG=" + n.log(), "--nodes", "/NP"};
    ASSERT_EQ(runBinary(run), kStatusCompleted) << readWholeFile(n.dir + "/stderr.txt");
  }

  static inline MailerDirectory* home_ = nullptr;
  static inline std::vector<Node> nodes_;
};

struct Done {
  std::string id, address;
  bool outgoing;
  bool ok;
  long filesSent, filesReceived, bytesSent, bytesReceived;
};

// The ID and the text of each line of a log, read here on their own.
std::vector<std::pair<std::string, std::string>> messages(const std::string& log) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.find('[');
    const std::size_t close = line.find("] ", open);
    if (open != 18 || close == std::string::npos) continue;
    lines.emplace_back(line.substr(open + 1, close - open - 1), line.substr(close + 2));
  }
  return lines;
}

// The "done" lines of a log.
std::vector<Done> doneLines(const std::string& log) {
  std::vector<Done> done;
  for (const auto& [id, text] : messages(log)) {
    if (text.rfind("done (", 0) != 0) continue;
    char who[16] = {}, address[64] = {}, result[16] = {};
    Done d{id, "", false, false, 0, 0, 0, 0};
    if (text.rfind("done (?, ", 0) == 0) {
      d.address = "(unknown)";
      EXPECT_EQ(std::sscanf(text.c_str(), "done (?, %15[^,], S/R: %ld/%ld (%ld/%ld bytes))", result,
                            &d.filesSent, &d.filesReceived, &d.bytesSent, &d.bytesReceived), 5) << text;
    } else {
      EXPECT_EQ(std::sscanf(text.c_str(), "done (%15s %63[^,], %15[^,], S/R: %ld/%ld (%ld/%ld bytes))", who,
                            address, result, &d.filesSent, &d.filesReceived, &d.bytesSent,
                            &d.bytesReceived), 7) << text;
      d.address = address;
      d.outgoing = std::string(who) == "to";
    }
    d.ok = std::string(result) == "OK";
    done.push_back(d);
  }
  return done;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

TEST_F(BinkdLoopback, EverySessionHasTheTotalsOfItsDoneLine) {
  for (const Node& n : nodes_) {
    readLog(n);
    const std::vector<Done> done = doneLines(readWholeFile(n.log()));
    std::vector<std::string> trans;
    for (const std::string& line : linesOf(readWholeFile(n.dir + "/TALMOR.LOG"))) {
      if (line.rfind("                     Trans:  ", 0) == 0 && line.find(", unfinished") == std::string::npos) {
        trans.push_back(line.substr(29));
      }
    }
    ASSERT_EQ(trans.size(), done.size()) << n.name;
    for (std::size_t i = 0; i < done.size(); ++i) {
      const Done& d = done[i];
      const std::string totals = "Sent " + std::to_string(d.filesSent) + "/" + std::to_string(d.bytesSent) +
                                 "b, Rcvd " + std::to_string(d.filesReceived) + "/" +
                                 std::to_string(d.bytesReceived) + "b in ";
      EXPECT_EQ(trans[i].substr(0, totals.size()), totals) << n.name << " " << trans[i];
      EXPECT_EQ(trans[i].find(d.ok ? ", OK" : ", FAILED") != std::string::npos, true) << trans[i];
    }
  }
  // What happened is in them: a was polled with and without a password, a
  // wrong one and the killed session failed there.
  const std::vector<Done> done = doneLines(readWholeFile(nodes_[0].log()));
  int ok = 0;
  for (const Done& d : done) ok += d.ok ? 1 : 0;
  EXPECT_GE(ok, 4);
  EXPECT_GE(done.size() - static_cast<std::size_t>(ok), 2u);
}

TEST_F(BinkdLoopback, TheNodeSummaryAddsUpToTheDoneLines) {
  for (const Node& n : nodes_) {
    readLog(n);
    struct Sum {
      long in = 0, out = 0, failed = 0, bytesSent = 0, filesSent = 0, bytesReceived = 0, filesReceived = 0;
    };
    std::map<std::string, Sum> sums;
    const std::string log = readWholeFile(n.log());
    for (const Done& d : doneLines(log)) {
      Sum& s = sums[d.address];
      (d.outgoing ? s.out : s.in) += 1;
      s.failed += d.ok ? 0 : 1;
      s.bytesSent += d.bytesSent;
      s.filesSent += d.filesSent;
      s.bytesReceived += d.bytesReceived;
      s.filesReceived += d.filesReceived;
    }
    for (const auto& [id, text] : messages(log)) {
      const std::size_t failed = text.find(" failed");
      if (text.rfind("connection to ", 0) == 0 && failed != std::string::npos) {
        sums[text.substr(14, failed - 14)].failed += 1;
      }
    }
    const std::vector<std::string> lines = linesOf(readWholeFile(n.dir + "/TALMOR.NOD"));
    std::map<std::string, std::string> rows;
    for (std::size_t i = 3; i + 1 < lines.size() && lines[i][0] != '-'; i += 2) {
      rows[lines[i].substr(0, lines[i].find(' '))] = lines[i + 1];
    }
    ASSERT_EQ(rows.size(), sums.size()) << n.name;
    Sum total;
    for (const auto& [address, s] : sums) {
      char expected[160];
      std::snprintf(expected, sizeof expected, "%ld %ld %ld %lld %ld %lld %ld", s.in, s.out, s.failed,
                    static_cast<long long>(kilobytesOf(s.bytesSent, KilobyteRounding::Exact)), s.filesSent,
                    static_cast<long long>(kilobytesOf(s.bytesReceived, KilobyteRounding::Exact)), s.filesReceived);
      std::string row = rows[address];
      // The figures, blanks folded, without the on-line time and cost.
      std::string folded;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] != ' ' || (!folded.empty() && folded.back() != ' ')) folded.push_back(row[i]);
      }
      EXPECT_EQ(folded.substr(0, std::string(expected).size()), expected) << n.name << " " << address;
      total.bytesSent += s.bytesSent;
      total.bytesReceived += s.bytesReceived;
    }
    EXPECT_NE(lines.back().find(" " + std::to_string(kilobytesOf(total.bytesSent, KilobyteRounding::Exact)) + " "),
              std::string::npos) << lines.back();
  }
}

TEST_F(BinkdLoopback, TheFilesMovedAreTheFilesListed) {
  const Node& a = nodes_[0];
  readLog(a);
  const std::vector<std::string> lines = linesOf(readWholeFile(a.dir + "/TALMOR.LOG"));
  auto listed = [&lines](const std::string& line) {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  };
  std::size_t received = 0;
  for (const auto& entry : fs::directory_iterator(a.dir + "/in")) {
    const std::string name = entry.path().filename().string();
    const std::string line = "                     File:   Rcvd " + name + ", " +
                             std::to_string(fs::file_size(entry.path())) + "b at ";
    bool found = false;
    for (const std::string& l : lines) found = found || l.rfind(line, 0) == 0;
    EXPECT_TRUE(found) << name;
    ++received;
  }
  EXPECT_EQ(received, 4u);  // from b twice, from d twice; not c's, not the huge one
  // And what the others received, in their own reports.
  std::size_t others = 0;
  for (const Node& n : nodes_) {
    if (n.name == "a") continue;
    readLog(n);
    const std::vector<std::string> own = linesOf(readWholeFile(n.dir + "/TALMOR.LOG"));
    for (const auto& entry : fs::directory_iterator(n.dir + "/in")) {
      const std::string line = "                     File:   Rcvd " + entry.path().filename().string() +
                               ", " + std::to_string(fs::file_size(entry.path())) + "b at ";
      bool found = false;
      for (const std::string& l : own) found = found || l.rfind(line, 0) == 0;
      EXPECT_TRUE(found) << n.name << " " << entry.path();
      ++others;
    }
  }
  EXPECT_EQ(others, 3u);  // b: a2b.pkt and a2b.tic; d: a2d.pkt
  EXPECT_FALSE(listed("                     File:   Rcvd c2a.pkt, 1000b at 1000 cps"));
}

TEST_F(BinkdLoopback, FailuresAreToldWithTheirReasons) {
  readLog(nodes_[0]);
  readLog(nodes_[1]);
  readLog(nodes_[2]);
  readLog(nodes_[4]);
  const std::string a = readWholeFile(nodes_[0].dir + "/TALMOR.LOG");
  const std::string b = readWholeFile(nodes_[1].dir + "/TALMOR.LOG");
  const std::string c = readWholeFile(nodes_[2].dir + "/TALMOR.LOG");
  const std::string e = readWholeFile(nodes_[4].dir + "/TALMOR.LOG");
  EXPECT_NE(b.find("  Call to 2:1/9@fidonet failed: Connection refused\r\n"), std::string::npos);
  EXPECT_NE(a.find("Incoming: Node c, 2:1/3@fidonet"), std::string::npos);
  EXPECT_NE(a.find("': incorrect password\r\n"), std::string::npos);
  EXPECT_NE(c.find("FAILED: rerror: Bad password\r\n"), std::string::npos);
  // The killed side has no "done": unfinished; the other saw it go.
  EXPECT_NE(e.find("? "), std::string::npos);
  EXPECT_NE(e.find("Outgoing: Node a, 2:1/1@fidonet"), std::string::npos);
  EXPECT_NE(e.find(", unfinished\r\n"), std::string::npos);
  EXPECT_NE(a.find("Incoming: Node e, 2:1/5@fidonet"), std::string::npos);
  // Two sessions ran at once in a's log: the second began before the first ended.
  const std::string log = readWholeFile(nodes_[0].log());
  std::map<std::string, int> open;
  int most = 0;
  for (const auto& [id, text] : messages(log)) {
    if (text.rfind("done (", 0) == 0) {
      open.erase(id);
    } else if (text.rfind("incoming session", 0) == 0) {
      open[id] = 1;
    }
    most = std::max(most, static_cast<int>(open.size()));
  }
  EXPECT_GE(most, 2);
}

// What the node summary and binkdlogstat both count, for one node: the
// sessions in and out and those that failed (of "done" lines), the files
// and kilobytes (1024 bytes, cut) sent and received.
struct Counted {
  long in = 0, out = 0, failed = 0, filesSent = 0, filesReceived = 0, kbSent = 0, kbReceived = 0;
  bool operator==(const Counted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counted& c) {
  return out << "in " << c.in << " out " << c.out << " failed " << c.failed << " files " << c.filesSent
             << "/" << c.filesReceived << " kB " << c.kbSent << "/" << c.kbReceived;
}

// The lines of the sessions that both programs count alike: from their
// "call to" or session-start line to a "done" line that names the
// session's address, numeric IDs, every "addr:" line a bare address (the
// first the done line's), file lines that binkdlogstat reads (a name
// without blanks) and add up to the done line's totals. binkdlogstat
// counts other sessions differently by design: the README says how.
// Returns the log of those lines, in their order, and their number.
std::pair<std::string, int> comparableSessions(const std::string& log) {
  struct Session {
    std::vector<std::size_t> lines;
    std::string address;  // of the "call to" or first "addr:" line
    bool unfit = false;
    long filesSent = 0, filesReceived = 0, bytesSent = 0, bytesReceived = 0;
  };
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::map<std::string, Session> open;
  std::set<std::size_t> kept;
  int sessions = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t close = line.find("] ", 19);
    if (line.size() < 21 || line[18] != '[' || close == std::string::npos) continue;
    const std::string id = line.substr(19, close - 19);
    const std::string text = line.substr(close + 2);
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    const bool call = text.rfind("call to ", 0) == 0;
    const bool start = text.rfind("incoming session with ", 0) == 0 ||
                       text.rfind("outgoing session with ", 0) == 0 || text.rfind("session with ", 0) == 0;
    if (call || (start && !open.count(id))) {
      open[id] = Session{};  // an open session of the ID never ended: not counted
      if (call) open[id].address = text.substr(8);
    }
    const auto it = open.find(id);
    if (it == open.end()) continue;
    Session& s = it->second;
    s.lines.push_back(i);
    if (text.rfind("addr: ", 0) == 0) {
      const std::string address = text.substr(6);
      if (address.find(' ') != std::string::npos || address.find('@') == std::string::npos) s.unfit = true;
      if (s.address.empty()) s.address = address;
    } else if (text.rfind("sent: ", 0) == 0 || text.rfind("rcvd: ", 0) == 0) {
      const std::size_t blank = text.find(' ', 6);
      long size = 0;
      double cps = 0;
      int used = 0;
      if (blank == std::string::npos ||
          std::sscanf(text.c_str() + blank, " (%ld, %lf CPS,%n", &size, &cps, &used) != 2 || used == 0) {
        s.unfit = true;
      } else if (text[0] == 's') {
        s.filesSent += 1;
        s.bytesSent += size;
      } else {
        s.filesReceived += 1;
        s.bytesReceived += size;
      }
    } else if (text.rfind("done (", 0) == 0) {
      const std::vector<Done> done = doneLines(line + "\n");
      const bool fits = done.size() == 1 && !s.unfit && done[0].address == s.address &&
                        s.address.find('@') != std::string::npos &&
                        done[0].filesSent == s.filesSent && done[0].filesReceived == s.filesReceived &&
                        done[0].bytesSent == s.bytesSent && done[0].bytesReceived == s.bytesReceived;
      if (fits) {
        kept.insert(s.lines.begin(), s.lines.end());
        ++sessions;
      }
      open.erase(it);
    }
  }
  std::string text;
  for (const std::size_t i : kept) text += lines[i] + "\n";
  return {text, sessions};
}

// The nodes of binkdlogstat's table over the log at `path`.
std::map<std::string, Counted> binkdlogstatNodes(const std::string& path) {
  std::map<std::string, Counted> nodes;
  FILE* pipe = ::popen((std::string(kBinkdlogstat) + " '" + path + "'").c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return nodes;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  std::istringstream in(output);
  int rules = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("=====", 0) == 0) {
      ++rules;
      continue;
    }
    if (rules != 1) continue;  // the rows between the two rules
    std::istringstream row(line);
    std::string address;
    long inOk = 0, inFailed = 0, outOk = 0, outFailed = 0;
    Counted c;
    row >> address >> inOk >> inFailed >> outOk >> outFailed >> c.kbSent >> c.kbReceived >> c.filesSent >>
        c.filesReceived;
    EXPECT_TRUE(row) << line;
    c.in = inOk + inFailed;
    c.out = outOk + outFailed;
    c.failed = inFailed + outFailed;
    nodes[address] = c;
  }
  return nodes;
}

// The same figures from talmor's node summary (sessions, failures, files)
// and JSON document (the bytes, whole), each address without its domain.
std::map<std::string, Counted> talmorNodes(const std::string& directory, const std::string& log) {
  std::map<std::string, Counted> nodes;
  BinaryRun run;
  run.directory = directory;
  run.fd = "/nonexistent";
  run.arguments = {"--binkd", "/LOG=" + log, "/OUT=" + directory + "/AGREE.LOG", "--nodes",
                   "--json=" + directory + "/agree.json", "/NP"};
  EXPECT_EQ(runBinary(run), kStatusCompleted) << readWholeFile(directory + "/stderr.txt");
  const nlohmann::json document = nlohmann::json::parse(readWholeFile(directory + "/agree.json"));
  std::map<std::string, std::pair<long, long>> bytes;
  for (const auto& node : document["nodes"]) {
    const std::string address = node["address"];
    bytes[address.substr(0, address.find('@'))] = {node["bytes_sent"], node["bytes_received"]};
  }
  const std::vector<std::string> lines = linesOf(readWholeFile(directory + "/AGREE.NOD"));
  for (std::size_t i = 3; i + 1 < lines.size() && lines[i][0] != '-'; i += 2) {
    const std::string address = lines[i].substr(0, lines[i].find('@'));
    std::istringstream row(lines[i + 1]);
    long kilobytes = 0;
    Counted c;
    row >> c.in >> c.out >> c.failed >> kilobytes >> c.filesSent >> kilobytes >> c.filesReceived;
    EXPECT_TRUE(row) << lines[i + 1];
    c.kbSent = bytes[address].first / 1024;
    c.kbReceived = bytes[address].second / 1024;
    nodes[address] = c;
  }
  return nodes;
}

// Both programs over the comparable sessions of the log at `path`, in
// `directory`; the number of those sessions.
int expectAgreement(const std::string& directory, const std::string& path) {
  const auto [log, sessions] = comparableSessions(readWholeFile(path));
  const std::string comparable = directory + "/comparable.log";
  writeWholeFile(comparable, log);
  const std::map<std::string, Counted> talmor = talmorNodes(directory, comparable);
  const std::map<std::string, Counted> theirs = binkdlogstatNodes(comparable);
  EXPECT_EQ(talmor, theirs) << path;
  long counted = 0;
  for (const auto& [address, c] : talmor) counted += c.in + c.out;
  EXPECT_EQ(counted, sessions) << path;
  return sessions;
}

TEST_F(BinkdLoopback, TheNodeSummaryAgreesWithBinkdlogstat) {
  ASSERT_EQ(::access(kBinkdlogstat, X_OK), 0) << "binkdlogstat comes with binkd (scripts/install-deps test)";
  int sessions = 0;
  for (const Node& n : nodes_) sessions += expectAgreement(n.dir, n.log());
  // The polls with and without a password, both sides of each, and more.
  EXPECT_GE(sessions, 8);
}

TEST(BinkdFixtures, TheNodeSummaryAgreesWithBinkdlogstat) {
  if (::access(kBinkdlogstat, X_OK) != 0) GTEST_SKIP() << kBinkdlogstat << " is not installed (scripts/install-deps test)";
  const std::string fixtures = std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/binkd/";
  RunHarness h;
  int sessions = 0;
  for (const char* name : {"loopback.log", "forms.log"}) sessions += expectAgreement(h.directory, fixtures + name);
  EXPECT_GE(sessions, 4);
}

}  // namespace
}  // namespace talmor
