// Replacement: a new file that takes the place of a name in a directory
// only once it is complete, so that whoever looks at the name sees either
// the file that was there or the whole new one, never a part.
//
// The new file is made in the directory of the name: an unnamed file
// (O_TMPFILE) where the file system has them, linked in under a temporary
// name and renamed onto the name when complete; elsewhere a file under a
// temporary name from the start, which a run killed before the rename
// leaves behind. Temporary names are ".TALMOR-xxxxxxxx.TMP"; the writer
// holds an advisory lock (flock) on its file while it lives, and begin()
// removes the temporary files of the directory that are plainly such a
// leftover: of that name, a regular file with no other name, owned by this
// user, not a file this run has open (a log read at such a name stays),
// and held by nobody.
//
// The rename replaces whatever stands at the name, a symbolic link
// included: no link is followed and a dangling link's target is never
// created. A file or link at the name is swapped onto the temporary name
// and kept there until it is let go, so that several new files put in
// place one after another can all be put back when one of them cannot;
// then it is removed. Freeing a long file holds up the run (some ten
// milliseconds for a report of 40 MB): such a file is removed by a child
// process that the run does not wait for. Nothing here throws but
// std::bad_alloc; errors are errno values.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace talmor {

class OpenFiles;

class Replacement {
 public:
  // unnamedFiles false: a temporary name from the start even where the
  // file system has unnamed files (as on one that has none).
  explicit Replacement(bool unnamedFiles = true) : unnamedFiles_(unnamedFiles) {}
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  // Drops a new file that was not put in place.
  ~Replacement() { drop(); }

  // Makes the new, empty file for `name` in `directory` (a host path) and
  // returns its descriptor, open for writing (the caller closes it, after
  // putInPlace() or drop()); -1 with the errno in `error` when it cannot.
  // With `old` (the file now at the name, a regular file) the new one gets
  // its permission bits and, where this user may, its owner and group.
  // The files in `inUse` (the run's open files) are never taken for
  // leftovers.
  int begin(const std::string& directory, const std::string& name,
            const struct stat* old, int& error, const OpenFiles* inUse = nullptr);
  bool active() const { return directoryFd_ >= 0; }
  // The directory's device and inode, for telling two places apart.
  dev_t directoryDevice() const { return directoryDevice_; }
  ino_t directoryInode() const { return directoryInode_; }
  const std::string& name() const { return name_; }

  // Renames the new file (descriptor `fd`, all of it written) onto the
  // name: nameTemporarily(fd), then putInPlace(). Returns 0, or the errno;
  // the new file is then dropped and the name left as it was. No longer
  // active afterwards either way.
  int putInPlace(int fd);
  // Gives the new file (descriptor `fd`) its temporary name in the
  // directory, if it has none yet (an unnamed file), so that the file may
  // be closed before it is put in place. Returns 0, or the errno (a full
  // directory, say); the new file is then dropped and no longer active.
  int nameTemporarily(int fd);
  // Renames the new file, named already (nameTemporarily), onto the name:
  // putInPlaceKeepingOld(), then letOldGo(). Returns 0, or the errno; the
  // new file is then dropped and the name left as it was. No longer active
  // afterwards either way.
  int putInPlace();
  // Renames the new file, named already, onto the name, and nothing else
  // that can fail; a file or link that stood at the name is swapped onto
  // the temporary name and kept there (locked, so that no other run takes
  // it for a leftover), for putBack() or letOldGo(). Where the file system
  // cannot swap two names, a plain rename replaces it at once. Returns 0
  // (placed() is then true), or the errno; the new file is then dropped,
  // the name left as it was, and no longer active.
  int putInPlaceKeepingOld();
  bool placed() const { return placed_; }
  // Undoes putInPlaceKeepingOld(): the name gets what it had again (and
  // nothing where it had nothing), and the new file is removed; where what
  // stood there was replaced at once, or cannot be swapped back, the new
  // file stays. Not placed yet: drop(). No longer active afterwards.
  void putBack();
  // Removes what stood at the name, kept by putInPlaceKeepingOld(): a
  // long file (kFreedAside) is freed away from the run, by a child process
  // that the run does not wait for. No longer active afterwards.
  void letOldGo();

  // A replaced file at least this long is freed away from the run.
  static constexpr off_t kFreedAside = off_t{4} << 20;
  // Removes the new file's temporary name, if it has one; the name keeps
  // what it had (a new file in place already stays: letOldGo()). No
  // longer active afterwards.
  void drop();

 private:
  // A temporary name not yet in use in the directory, for a new file
  // opened with `flags` (O_EXCL creating) or linked in (linkFd >= 0).
  int makeTemporary(int flags, int linkFd, int& error);
  void removeAbandonedTemporaries(const OpenFiles* inUse) const;
  // Swaps the new file with the file or link at the name, which is then
  // at the temporary name, held; false when it is not done (the caller
  // renames).
  bool swapWithOld();
  void close();

  int directoryFd_ = -1;
  dev_t directoryDevice_ = 0;
  ino_t directoryInode_ = 0;
  std::string directory_;
  std::string name_;
  std::string temporary_;  // empty while the file has no name (O_TMPFILE)
  bool unnamed_ = false;
  bool unnamedFiles_ = true;
  bool placed_ = false;   // the new file is at the name
  bool keptOld_ = false;  // and what stood there at the temporary name
  bool hadNone_ = false;  // the name had nothing before
  int oldFd_ = -1;        // the file kept, held while it is kept
  dev_t newDevice_ = 0;   // the new file, for telling it at the name
  ino_t newInode_ = 0;
};

}  // namespace talmor
