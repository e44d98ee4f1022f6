/*
 * Sets the user a run acts as, and stops a root run at the first path that findUntrustedPlace()
 * objects to. Each method either returns with nothing to report or ends the run through refuse(),
 * which prints one line and throws ProgramEnd, so callers have no result to test. takeUser() must
 * come first: it may change the effective user, and checkPaths() and checkRead() decide from
 * geteuid() whether they have anything to do. checkPaths() also needs run.options and run.paths
 * filled in; it gathers host paths in a list, and untrustedLine() words the message for the first
 * one that fails.
 */
#include "app/run_identity.h"

#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_context.h"
#include "export/node_summary.h"
#include "failure/run_end.h"
#include "platform/directory_trust.h"
#include "platform/dos_path.h"
#include "platform/user_identity.h"

namespace talmor {
namespace {

// Ends the run with one line on the message stream (and the screen).
[[noreturn]] void refuse(TextScreen& screen, Console& console, std::string_view text) {
  screen.write(text);
  screen.lineEnd();
  console.messageLine(text, MessageStream::Err);
  throw ProgramEnd{kStatusRejected};
}

// A foreign owner is a ready value for --user=, so the first two faults name it. A directory that
// others may write points to no single user, so its text names the group or leaves NAME open.
std::string untrustedLine(const UntrustedPlace& place) {
  const std::string owner = userNameOf(place.owner);
  const std::string start = "Talmor: a run as root does not go through ";
  switch (place.fault) {
    case UntrustedPlace::Fault::ForeignOwner:
      return start + place.directory + ", which belongs to " + owner +
             "; run it as that user with --user=" + owner;
    // The root directory is its own slash: entry "tmp" in "/" gives "/tmp", not "//tmp".
    case UntrustedPlace::Fault::ForeignEntry: {
      const std::string entry =
          (place.directory == "/" ? "/" : place.directory + "/") + place.entry;
      return start + entry + ", which belongs to " + owner + " in the shared directory " +
             place.directory + "; run it as that user with --user=" + owner;
    }
    case UntrustedPlace::Fault::WritableByOthers:
      break;
  }
  const std::string group = groupNameOf(place.group);
  if (place.othersMayWrite) {
    return start + place.directory + " (owner " + owner + ", group " + group +
           "), which every user may write; run it with --user=NAME as the user who writes there";
  }
  return start + place.directory + " (owner " + owner + ", group " + group +
         "), which its group may write; run it with --user=NAME as a user of group " + group;
}

}  // namespace

void RunIdentity::takeUser(Run& run) {
  if (!run.options.userGiven) return;
  const std::string& name = run.options.user;
  const std::optional<UserIdentity> user = findUser(name);
  if (!user) refuse(run.screen, run.console, "Talmor: --user=" + name + ": there is no such user");
  // User ids are compared, not names. A run that is not root's may name its own user, and then
  // goes on to takeIdentity() as a root run does.
  if (::geteuid() != 0 && user->uid != ::geteuid()) {
    refuse(run.screen, run.console, "Talmor: --user=" + name + " needs a run as root (this run is " +
                    userNameOf(::geteuid()) + "'s)");
  }
  const int error = takeIdentity(*user);
  if (error != 0) {
    refuse(run.screen, run.console, "Talmor: cannot run as " + name + ": " + std::strerror(error));
  }
}

void RunIdentity::checkPaths(Run& run) {
  if (::geteuid() != 0) return;
  const Options& options = run.options;
  const MailerPaths& paths = run.paths;
  // The log is read where its links lead; an output's own name is never
  // followed (a link there is replaced), its directories are.
  struct Place {
    std::string host;
    bool followLast;
  };
  std::vector<Place> places;
  places.push_back({hostPath(paths.inputLogPath), true});
  // The state file has no entry of its own: StateFile::nameFor() puts it in the report's
  // directory, which this lookup goes through.
  places.push_back({hostPath(paths.reportPath, paths.reportPathTyped), false});
  if (options.nodeSummary) {
    places.push_back({hostPath(NodeSummary::pathFor(paths.reportPath),
                               NodeSummary::pathFor(paths.reportPathTyped)),
                      false});
  }
  if (!paths.bbsDirectory.empty()) {
    places.push_back({hostPath(paths.bbsDirectory + "TALMOR" + options.nodeText + ".ANS"), false});
  }
  if (options.json && options.jsonPath != "-") {
    places.push_back({hostPath(options.jsonPath, options.jsonPath), false});
  }
  places.push_back({hostPath(paths.mailerDirectory + "TALMOR.ERR"), false});
  for (const Place& place : places) {
    if (const std::optional<UntrustedPlace> unsafe = findUntrustedPlace(place.host, place.followLast)) {
      refuse(run.screen, run.console, untrustedLine(*unsafe));
    }
  }
}

void RunIdentity::checkRead(Run& run, const std::string& host) {
  if (::geteuid() != 0) return;
  if (const std::optional<UntrustedPlace> unsafe = findUntrustedPlace(host, true)) {
    refuse(run.screen, run.console, untrustedLine(*unsafe));
  }
}

}  // namespace talmor
