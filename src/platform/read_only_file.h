// ReadOnlyFile: a file open for reading only, for looking at it beside the
// reading proper (its size, its names, a byte or a range of it), closed
// when the object goes. Opening never blocks on a FIFO or a device and the
// descriptor is not handed to programs run later. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>

namespace talmor {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() { close(); }

  // The file at `hostPath`; with `followLink` false a link there is not
  // followed (nothing is open then). Not open when it cannot be opened.
  static ReadOnlyFile open(const std::string& hostPath, bool followLink = true);
  // A descriptor of its own for the file open at `fd`; not open when none
  // can be had.
  static ReadOnlyFile duplicate(int fd);

  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // Whether it is a regular file, and its size now (0 when it is none or
  // the size cannot be told).
  bool regular() const;
  std::uint64_t size() const;
  // How many names the file has (0 when that cannot be told).
  std::uint64_t names() const;
  // Its read and write permissions for the user, group and others
  // (`otherwise` when they cannot be told).
  unsigned permissions(unsigned otherwise) const;
  // The byte at `offset` into `byte`; false when there is none to read.
  bool byteAt(std::uint64_t offset, char& byte) const;

  void close();

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The size of the regular file open at `fd` into `size`; false when it is
// no regular file or its size cannot be told.
bool regularFileSize(int fd, std::uint64_t& size);

// Whether something that is no regular file (a device, a FIFO, a
// directory) stands at `hostPath`, links followed.
bool holdsNonRegularFile(const std::string& hostPath);

}  // namespace talmor
