// What happens to one file and beside it, seen by the kernel (inotify) from
// the moment this object is made: every opening, read, write or change of
// its attributes, and every file created or moved into its folder. For
// tests that a file was never reached, however briefly, through a link or
// a name swapped in its place.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::testing {

class FileWatch {
 public:
  explicit FileWatch(const std::filesystem::path& file);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  bool watching() const { return file_watch_ >= 0 && folder_watch_ >= 0; }
  // What was seen since the last call, one line each ("open", "read",
  // "write", "attributes", "created NAME").
  std::vector<std::string> seen();

 private:
  int fd_ = -1;
  int file_watch_ = -1;
  int folder_watch_ = -1;
};

}  // namespace quarnel::testing
