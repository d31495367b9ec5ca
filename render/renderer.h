// Renderer: the browser of one rendering job. It owns at most one running
// browser at a time, launched headless with a fresh private profile folder
// and driven over the DevTools pipe; every page of the job renders in a tab
// of that browser. When the browser dies or its connection breaks, the next
// page that asks for it relaunches it (one relaunch for all waiting pages:
// the browser slot's lock is held across the launch).
//
// Lock order: the browser slot, then a handle's tab gate (whose write side
// is taken only inside close_browser).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/async/semaphore.h"
#include "core/result.h"
#include "render/cdp_connection.h"
#include "render/render_options.h"
#include "render/warc_writer.h"

namespace quarnel::render {

// A readers-writer gate for coroutines: any number of tab openings at once,
// or one close that waits until none is in progress.
class TabGate {
 public:
  boost::asio::awaitable<void> lock_shared();
  void unlock_shared();
  boost::asio::awaitable<core::async::AsyncMutex::Guard> lock();

 private:
  core::async::AsyncMutex gate_;
  std::atomic<int> readers_{0};
};

// One launched browser, shared by the slot and the pages using it. Its
// profile folder goes when the last reference does.
struct BrowserHandle {
  std::uint64_t instance = 0;
  std::shared_ptr<CdpConnection> browser;
  TabGate tabs;
  std::shared_ptr<std::atomic<bool>> alive;
  std::filesystem::path profile_folder;

  ~BrowserHandle();
};

// Usable: alive and its connection task still running.
bool is_alive(const BrowserHandle& handle);

struct RendererShared {
  RendererShared(RenderOptions options, std::filesystem::path executable, boost::asio::any_io_executor executor);

  const RenderOptions options;
  const std::filesystem::path executable;
  core::async::Semaphore tab_slots;
  core::async::AsyncMutex browser_slot_lock;
  std::shared_ptr<BrowserHandle> browser_slot;  // under browser_slot_lock
  std::atomic<std::uint64_t> next_instance{1};
  const boost::asio::any_io_executor executor;  // where browser connections run
};

struct Renderer {
  std::shared_ptr<WarcWriter> warc;  // present when the options carry warc_path
  std::shared_ptr<RendererShared> shared;
};

// Resolves the browser, creates the WARC file and launches the first
// browser, so that a browser that cannot start fails the job at its start.
boost::asio::awaitable<core::Result<Renderer, RenderError>> start_renderer(RenderOptions options);
// Closes the current browser; the slot is empty afterwards.
boost::asio::awaitable<void> close_renderer(Renderer& renderer);

// The live browser, relaunching a dead one (get-or-relaunch).
boost::asio::awaitable<core::Result<std::shared_ptr<BrowserHandle>, RenderError>> current_browser(
    RendererShared& shared);
// Browser.close, a wait for the process, a kill if needed; never fails.
boost::asio::awaitable<void> close_browser(BrowserHandle& handle);
// `first_tab` is the address the browser opens its first tab on.
boost::asio::awaitable<core::Result<std::shared_ptr<BrowserHandle>, RenderError>> launch_browser(
    const std::filesystem::path& executable, std::uint64_t instance, const RenderOptions& options,
    boost::asio::any_io_executor executor, std::string first_tab = "about:blank");

struct BrowserProxy {
  std::string server;
  std::optional<std::pair<std::string, std::string>> credentials;  // user, password
};
BrowserProxy parse_proxy_for_browser(std::string_view proxy);

// The fixed extra switches, and --proxy-server= when a server is given.
std::vector<std::string> browser_launch_flags(const std::optional<std::string>& proxy_server);

// Everything the browser is started with, in order: the launcher's own
// switches (debugging pipe, profile, window size, headless and automation
// defaults), the extra flags, and the first tab's address.
std::vector<std::string> browser_command_line(const std::filesystem::path& profile, const RenderOptions& options,
                                              std::string_view first_tab = "about:blank");

// A new folder "quarnel-chromium-" + 6 random letters and digits, made
// exclusively with mode 0700 in `parent` (or the system temp folder).
core::Result<std::filesystem::path, RenderError> make_profile_folder(const std::optional<std::filesystem::path>& parent);

// The line said before a launch by the root user (uid 0): the browser keeps
// its sandbox, which Chromium refuses to run as root. None for other users.
std::optional<std::string> root_sandbox_notice(unsigned uid);

inline constexpr std::string_view kAuthenticatedProxyRefused =
    "authenticated proxies (user:password@host) are not supported for JavaScript rendering";

}  // namespace quarnel::render
