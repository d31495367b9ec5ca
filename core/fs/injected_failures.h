// Failures a test puts into this process's file layer where no file system
// here can be made to fail on cue: from the moment one is set, every write
// through write_all, or every exchange of two names in a ConfinedFolder,
// fails with the errno given, until it is cleared. None is set unless a
// test sets one; each call costs one relaxed load.
#pragma once

#include <cstdint>

namespace quarnel::core::fs {

enum class FsCall : std::uint8_t { write, exchange };

// `error` 0 clears.
void inject_fs_failure(FsCall call, int error);
int injected_fs_failure(FsCall call);

// Sets a failure for the life of the object.
class InjectedFsFailure {
 public:
  InjectedFsFailure(FsCall call, int error) : call_(call) { inject_fs_failure(call, error); }
  ~InjectedFsFailure() { inject_fs_failure(call_, 0); }
  InjectedFsFailure(const InjectedFsFailure&) = delete;
  InjectedFsFailure& operator=(const InjectedFsFailure&) = delete;

 private:
  FsCall call_;
};

}  // namespace quarnel::core::fs
