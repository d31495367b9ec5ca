// A crawl run by another process, as the code tells one: a forked child that
// holds the crawl file's run lock until the object goes (the child is killed
// then, and the kernel lets its lock go). Nothing of SQLite runs in the child.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "store/run_lock.h"

namespace quarnel::store::testing {

class RunLockInChild {
 public:
  // `uid`: the crawl's id, which the lock file then names as a run's does.
  explicit RunLockInChild(const std::filesystem::path& crawl_file, const std::optional<std::string>& uid = std::nullopt) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      auto lock = RunLock::acquire(crawl_file, uid);
      const char ok = lock && std::holds_alternative<std::unique_ptr<RunLock>>(*lock) ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    if (pid_ > 0 && ::read(ready[0], &ok, 1) == 1) holds_ = ok == 'y';
    ::close(ready[0]);
  }
  RunLockInChild(const RunLockInChild&) = delete;
  RunLockInChild& operator=(const RunLockInChild&) = delete;
  ~RunLockInChild() { end(); }

  // Kills the child: its lock goes with it.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    holds_ = false;
  }

  pid_t pid() const { return pid_; }
  // Whether the child took the lock.
  bool holds() const { return holds_; }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

}  // namespace quarnel::store::testing
