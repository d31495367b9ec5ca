// The descriptors this process keeps open on files whose fcntl locks it
// must not lose. Closing any descriptor of a file drops the classic fcntl
// locks the process holds on it, SQLite's among them: a descriptor opened
// beside SQLite's and closed again would silently take away the locks that
// keep other connections off its log. So a descriptor opened on a file this
// process may hold locked is kept, one per file (with any more in spares),
// and closed only once no other descriptor of the process refers to it
// (SQLite's are gone) and no run lock is on it, the look and the close made
// under SQLite's opening mutex (store/sqlite/sqlite.h), so that no
// connection opens the file in between: a deleted file's at any
// sweep (no name leads a new opening to it), a named file's when this
// process is done with it (its crawl file closed, its run lock let go, its
// lock test made), since a sweep of every file could close one as another
// thread opens the file anew.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "store/file_identity.h"

namespace quarnel::store::kept {

struct Descriptor {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
  bool writable = false;
  pid_t owner = 0;  // the opener: in a forked child the copy is its parent's
  bool held = false;  // a run lock is on it (store/run_lock.h)
  std::vector<int> spares;  // more descriptors of the file, kept alike
};

struct Descriptors {
  std::mutex mutex;
  std::list<Descriptor> open;
};

// Never destroyed: a lock may be let go while statics are torn down.
Descriptors& descriptors();

// Under the mutex of `all`.
Descriptor* find(Descriptors& all, dev_t dev, ino_t ino);
// Closes the descriptors of deleted files that nothing here holds any more.
void sweep(Descriptors& all);
// Closes the descriptors of the file (dev, ino), deleted or not, when
// nothing here holds it any more.
void let_go(Descriptors& all, dev_t dev, ino_t ino);
// The same for each file named by `paths` (as they are named now) or in
// `identities`, under the mutex of descriptors().
void let_go_of(const std::vector<std::filesystem::path>& paths, const std::vector<std::pair<dev_t, ino_t>>& identities);
// The kept descriptor of the file named `path`, opened for writing when
// `for_writing` (a lock needs it) and else where it can be; none with the
// errno when the file cannot be opened. With `expected`, only that file:
// its kept descriptor whatever the name holds now, or one opened by the
// name without following a link there and found to be that file; ESTALE
// (ELOOP for a link) when the name holds another.
Descriptor* descriptor_of(Descriptors& all, const std::filesystem::path& path, bool for_writing, int& error,
                          const std::optional<FileIdentity>& expected = std::nullopt);

// Runs `use` on a descriptor of the file `path` names, for a read or a lock
// test that must not close a descriptor of its own: the kept one when there
// is one; else a new one, kept afterwards when another descriptor of this
// process refers to the file, and closed otherwise. 0, or the errno when the
// file cannot be opened. With `expected`, only that file, as above: `use`
// never sees another.
int with_descriptor(const std::filesystem::path& path, const std::function<void(int fd)>& use,
                    const std::optional<FileIdentity>& expected = std::nullopt);

}  // namespace quarnel::store::kept
