// Test support of the render layer: the system Chromium behind a wrapper
// that tests can launch, captured log lines, and ZIP archives built on the
// fly.
#pragma once

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fixture_server.h"

namespace quarnel::render::testing {

// The Debian Chromium, or none. Tests that need it say so with
// QUARNEL_NEEDS_ORACLE(chromium_wrapper(), "chromium", apt_install("chromium")).
inline std::optional<std::filesystem::path> system_chromium() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"}) {
    if (access(candidate, X_OK) == 0) return std::filesystem::path(candidate);
  }
  return std::nullopt;
}

// A script that starts the system Chromium. As root Chromium refuses to run
// with its sandbox, so the wrapper (never the product) adds --no-sandbox.
inline std::filesystem::path write_chromium_wrapper(const std::filesystem::path& path,
                                                    const std::filesystem::path& chromium) {
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::trunc);
    out << "#!/bin/sh\n";
    out << "exec '" << chromium.string() << "'" << (geteuid() == 0 ? " --no-sandbox" : "")
        << " \"$@\"\n";
  }
  ::chmod(path.c_str(), 0755);
  return path;
}

// The wrapper around the system Chromium, written once per test program
// beside the program itself, never in the temporary folder, where each run
// would leave one for good. It is written under a name of its own and
// renamed into place, so programs started at once never run a half-written
// one.
inline std::optional<std::filesystem::path> chromium_wrapper() {
  static const std::optional<std::filesystem::path> wrapper = []() -> std::optional<std::filesystem::path> {
    auto chromium = system_chromium();
    if (!chromium) return std::nullopt;
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const auto path = program.parent_path() / "quarnel-chromium-wrapper";
    const std::filesystem::path written = path.string() + "." + std::to_string(getpid());
    write_chromium_wrapper(written, *chromium);
    std::filesystem::rename(written, path, ec);
    if (ec) {
      std::filesystem::remove(written, ec);
      return std::nullopt;
    }
    return path;
  }();
  return wrapper;
}

// A handler that answers `response` to the crawl's fetcher and drops the
// connection of a browser's navigation, which sends what the fetcher never
// does (Sec-Fetch-Mode, Upgrade-Insecure-Requests): a page that is fetched
// but that the browser cannot load, as a certificate or a port it refuses
// would make one.
inline quarnel::testing::FixtureServer::Handler refused_by_the_browser(quarnel::testing::Response response) {
  return [response = std::move(response)](const quarnel::testing::Request& request) {
    if (request.header("sec-fetch-mode") || request.header("upgrade-insecure-requests")) {
      return quarnel::testing::Response::aborted();
    }
    return response;
  };
}

namespace detail {

// The sink the log captures come and go from, in the default logger's sinks
// (put there once per default logger).
inline std::shared_ptr<spdlog::sinks::dist_sink_mt> log_hub() {
  static std::mutex mutex;
  static const auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::lock_guard lock(mutex);
  auto& sinks = spdlog::default_logger()->sinks();
  if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end()) sinks.push_back(sink);
  return sink;
}

// Put in before main, while no other thread logs: the list of sinks is then
// never changed under a logging thread.
inline const bool log_hub_installed = (log_hub(), true);

}  // namespace detail

// Collects what the default logger writes while it lives. The lines go to a
// sink that owns them, and captures come and go from one hub sink whose own
// lock orders them against the threads that log: a capture may end while
// another thread logs, and a logger copied from the default while a capture
// lived (a module's logger) writes on safely after it.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Lines>()) {
    sink_->set_pattern("%l %v");
    detail::log_hub()->add_sink(sink_);
    previous_level_ = spdlog::default_logger()->level();
    spdlog::default_logger()->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    detail::log_hub()->remove_sink(sink_);
    spdlog::default_logger()->set_level(previous_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Lines holding `text`.
  std::vector<std::string> lines_with(const std::string& text) const {
    spdlog::default_logger()->flush();
    std::vector<std::string> out;
    std::istringstream in(sink_->text());
    for (std::string line; std::getline(in, line);) {
      if (line.find(text) != std::string::npos) out.push_back(line);
    }
    return out;
  }

 private:
  class Lines final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::string text() {
      std::lock_guard lock(mutex_);
      return text_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      spdlog::memory_buf_t formatted;
      formatter_->format(msg, formatted);
      text_.append(formatted.data(), formatted.size());
    }
    void flush_() override {}

   private:
    std::string text_;
  };

  std::shared_ptr<Lines> sink_;
  spdlog::level::level_enum previous_level_;
};

// A ZIP archive written entry by entry.
class ZipBuilder {
 public:
  struct Entry {
    std::string name;
    std::string data;
    mode_t mode = 0;  // Unix mode with file type bits; 0: none recorded
  };
  ZipBuilder& add(std::string name, std::string data, mode_t mode = S_IFREG | 0644) {
    entries_.push_back({std::move(name), std::move(data), mode});
    return *this;
  }
  ZipBuilder& folder(std::string name) {
    entries_.push_back({std::move(name), {}, S_IFDIR | 0755});
    return *this;
  }
  ZipBuilder& link(std::string name, std::string target) {
    entries_.push_back({std::move(name), std::move(target), S_IFLNK | 0777});
    return *this;
  }
  bool write(const std::filesystem::path& path) const {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const Entry& e : entries_) {
      zip_int64_t index;
      if (!e.name.empty() && e.name.back() == '/') {
        index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
      } else {
        zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
        index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      }
      if (index < 0) {
        zip_discard(archive);
        return false;
      }
      if (e.mode != 0) {
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(e.mode) << 16);
      }
    }
    return zip_close(archive) == 0;
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace quarnel::render::testing

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <thread>

namespace quarnel::render::testing {

// An io_context driven by a few threads for as long as the object lives, so
// that a browser (whose connection keeps reading) can serve several calls.
class AsyncRunner {
 public:
  explicit AsyncRunner(int threads = 4) : work_(boost::asio::make_work_guard(context_)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { context_.run(); });
  }
  ~AsyncRunner() {
    work_.reset();
    context_.stop();
    for (auto& t : threads_) t.join();
  }
  boost::asio::io_context& context() { return context_; }

  // Runs `make()` on a strand of its own and waits for its value.
  template <class F>
  auto run(F make) -> typename decltype(make())::value_type {
    using T = typename decltype(make())::value_type;
    if constexpr (std::is_void_v<T>) {
      boost::asio::co_spawn(boost::asio::make_strand(context_), std::move(make), boost::asio::use_future).get();
    } else {
      // co_spawn's future wants a default value; the optional gives one.
      auto wrapped = [make = std::move(make)]() mutable -> boost::asio::awaitable<std::optional<T>> {
        co_return co_await make();
      };
      return std::move(*boost::asio::co_spawn(boost::asio::make_strand(context_), std::move(wrapped),
                                              boost::asio::use_future)
                            .get());
    }
  }

 private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

}  // namespace quarnel::render::testing
