// OpenFiles: the files the program has open, by device and inode, and the
// places (directory and name) that new outputs are being written for, so that
// creating an output that is one of them fails with code 55 instead of
// destroying it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace talmor {

class OpenFiles {
 public:
  void add(dev_t device, ino_t inode);
  void remove(dev_t device, ino_t inode);
  bool contains(dev_t device, ino_t inode) const;
  void addPlace(dev_t device, ino_t directory, const std::string& name);
  void removePlace(dev_t device, ino_t directory, const std::string& name);
  bool containsPlace(dev_t device, ino_t directory, const std::string& name) const;

 private:
  struct Id {
    dev_t device;
    ino_t inode;
  };
  struct Place {
    dev_t device;
    ino_t directory;
    std::string name;
  };
  std::vector<Id> ids_;
  std::vector<Place> places_;
};

}  // namespace talmor
