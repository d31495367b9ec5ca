// A folder into which nothing can be written while this object lives: its
// mode takes the write permission away, and for root, whom the mode does
// not stop, the file system's immutable flag is set. Where neither holds (a
// file system without the flag, a root without the capability) `held()` is
// false and a test skips. The folder is given back as it was.
#pragma once

#include <filesystem>

namespace quarnel::testing {

class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::filesystem::path folder);
  ~UnwritableFolder();
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  bool held() const { return held_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::perms perms_{};
  bool immutable_ = false;
  bool held_ = false;
};

}  // namespace quarnel::testing
