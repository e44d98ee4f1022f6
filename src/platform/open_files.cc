/*
 * Keeps two plain lists, one of open files and one of output places, and searches them from the
 * front by exact match. Adding does not look for duplicates, so the entries act as a count: a file
 * added twice is still contained after one remove.
 */
#include "platform/open_files.h"

#include <algorithm>

namespace talmor {

void OpenFiles::add(dev_t device, ino_t inode) { ids_.push_back({device, inode}); }

void OpenFiles::remove(dev_t device, ino_t inode) {
  auto it = std::find_if(ids_.begin(), ids_.end(), [&](const Id& id) {
    return id.device == device && id.inode == inode;
  });
  // Erases one entry at most; an unknown file changes nothing, and erasing end() would be
  // undefined.
  if (it != ids_.end()) ids_.erase(it);
}

bool OpenFiles::contains(dev_t device, ino_t inode) const {
  return std::any_of(ids_.begin(), ids_.end(), [&](const Id& id) {
    return id.device == device && id.inode == inode;
  });
}

void OpenFiles::addPlace(dev_t device, ino_t directory, const std::string& name) {
  places_.push_back({device, directory, name});
}

void OpenFiles::removePlace(dev_t device, ino_t directory, const std::string& name) {
  auto it = std::find_if(places_.begin(), places_.end(), [&](const Place& place) {
    // Names compare byte for byte, so upper and lower case differ.
    return place.device == device && place.directory == directory && place.name == name;
  });
  if (it != places_.end()) places_.erase(it);
}

bool OpenFiles::containsPlace(dev_t device, ino_t directory, const std::string& name) const {
  return std::any_of(places_.begin(), places_.end(), [&](const Place& place) {
    return place.device == device && place.directory == directory && place.name == name;
  });
}

}  // namespace talmor
