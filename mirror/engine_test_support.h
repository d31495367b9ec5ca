// Running a mirror engine to its end in tests: an io_context on two
// threads, a small blocking pool, and a sink that records every event.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/async/blocking_pool.h"
#include "mirror/engine.h"

namespace quarnel::mirror::testing {

// The engine emits from an io_context thread while a test may read, so both sides take the mutex.
// Readers get copies and never a reference into the growing vector.
class RecordingSink final : public MirrorEventSink {
 public:
  void emit(MirrorEvent event) override {
    std::lock_guard lock(mutex_);
    // The mutex is not recursive, so a callback that calls events() or of() on this same sink
    // would lock it twice.
    if (on_event) on_event(event);
    events_.push_back(std::move(event));
  }
  std::vector<MirrorEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  template <class E>
  std::vector<E> of() const {
    std::vector<E> out;
    // The loop walks the copy that events() returns, so the lock is already released while the
    // variants are tested.
    for (const MirrorEvent& e : events()) {
      if (const auto* x = std::get_if<E>(&e)) out.push_back(*x);
    }
    return out;
  }
  // Called under the sink's lock, before the event is kept.
  std::function<void(const MirrorEvent&)> on_event;

 private:
  mutable std::mutex mutex_;
  std::vector<MirrorEvent> events_;
};

struct Run {
  // Empty until run_mirror has returned. report() dereferences the optional and then the Result,
  // so call it only when both hold a value.
  std::optional<core::Result<MirrorReport, core::CoreError>> result;
  MirrorRunStats stats;
  const MirrorReport& report() const { return **result; }
};

inline Run run_engine(const MirrorEngine& engine, MirrorEventSink& sink,
                      std::shared_ptr<CancelSignal> cancel = nullptr) {
  boost::asio::io_context ctx;
  core::async::BlockingPool pool(2, "mirror-test");
  Run run;
  auto body = [&]() -> boost::asio::awaitable<void> {
    run.result = co_await run_mirror(engine, sink, cancel, pool, &run.stats);
  };
  boost::asio::co_spawn(ctx, body, [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  // The coroutine is spawned before either thread calls run(), because an io_context without work
  // returns at once. The join comes before `run` is returned, since the coroutine writes into that
  // local by reference.
  std::thread helper([&] { ctx.run(); });
  ctx.run();
  helper.join();
  return run;
}

// Builds the engine (failing the test when it cannot) and runs it.
inline Run mirror_once(const MirrorOptions& options, MirrorEventSink* sink = nullptr,
                       std::shared_ptr<CancelSignal> cancel = nullptr) {
  auto engine = new_mirror_engine(options);
  EXPECT_TRUE(engine.ok()) << (engine.ok() ? "" : engine.error().to_string());
  // EXPECT_TRUE does not end the test, so the caller carries on with a Run whose result is empty.
  if (!engine.ok()) return {};
  NoMirrorEvents none;
  Run run = run_engine(*engine, sink ? *sink : none, std::move(cancel));
  EXPECT_TRUE(run.result && run.result->ok())
      << (run.result && !run.result->ok() ? run.result->error().to_string() : "no result");
  return run;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A missing file and an empty one both give an empty string.
  s << in.rdbuf();
  return s.str();
}

// Every regular file under `root`, relative, sorted.
inline std::vector<std::string> file_tree(const std::filesystem::path& root) {
  std::vector<std::string> out;
  // The directory iterator throws on a path that does not exist, so a run that created no folder
  // reads as an empty list here.
  if (!std::filesystem::exists(root)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).generic_string());
  }
  // Directory iteration has no specified order; sorting lets a test compare the whole list.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quarnel::mirror::testing
