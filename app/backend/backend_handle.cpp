/*
 * Keeps one process-wide backend handle that is stored once and then handed out by reference;
 * storing it twice, storing an empty one or reading it too early aborts the process.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/backend/backend.h"

namespace quarnel::app {
namespace {

struct HandleCell {
  std::mutex mutex;
  BackendHandle handle;
  std::atomic<bool> set{false};
};

HandleCell& cell() {
  static HandleCell handle_cell;
  return handle_cell;
}

[[noreturn]] void internal_error(const char* what) {
  std::fprintf(stderr, "quarnel: internal error: %s\n", what);
  std::abort();
}

}  // namespace

void set_backend_handle(BackendHandle backend) {
  HandleCell& c = cell();
  std::lock_guard lock(c.mutex);
  if (c.set.load(std::memory_order_relaxed)) internal_error("the backend handle is set twice");
  if (!backend) internal_error("the backend handle is set to nothing");
  c.handle = std::move(backend);
  // Stored after the handle is written: the release pairs with the acquire load in backend_handle,
  // so a reader that sees true also sees the finished handle.
  c.set.store(true, std::memory_order_release);
}

const BackendHandle& backend_handle() {
  HandleCell& c = cell();
  // Never changes once set, so it is read without the lock.
  if (!c.set.load(std::memory_order_acquire)) internal_error("the backend is asked for before it is set");
  return c.handle;
}

}  // namespace quarnel::app
