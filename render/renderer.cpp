#include "render/renderer.h"

#include <unistd.h>

#include <stdlib.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>

#include "core/url/percent_encode.h"
#include "core/url/url.h"
#include "render/browser_choice.h"
#include "render/render_log.h"

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace quarnel::render {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kLaunchLimit{45000};
constexpr milliseconds kCommandLimit{60000};
constexpr milliseconds kCloseLimit{5000};

asio::awaitable<void> sleep_for(milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> TabGate::lock_shared() {
  auto guard = co_await gate_.lock();
  readers_.fetch_add(1);
}

void TabGate::unlock_shared() {
  readers_.fetch_sub(1);
}

asio::awaitable<core::async::AsyncMutex::Guard> TabGate::lock() {
  auto guard = co_await gate_.lock();
  // Holding the gate keeps new readers out; wait for those inside to leave.
  while (readers_.load() > 0) co_await sleep_for(milliseconds(5));
  co_return guard;
}

BrowserHandle::~BrowserHandle() {
  if (browser) browser->kill();
  std::error_code ignored;
  if (!profile_folder.empty()) fs::remove_all(profile_folder, ignored);
}

bool is_alive(const BrowserHandle& handle) {
  return handle.alive && handle.alive->load() && handle.browser && !handle.browser->finished();
}

RendererShared::RendererShared(RenderOptions options, fs::path executable, asio::any_io_executor executor)
    : options(std::move(options)),
      executable(std::move(executable)),
      tab_slots(this->options.tabs == 0 ? 1 : this->options.tabs),
      executor(std::move(executor)) {}

BrowserProxy parse_proxy_for_browser(std::string_view proxy) {
  auto url = core::Url::parse(proxy);
  if (!url || (url->username().empty() && url->password().empty())) return {std::string(proxy), std::nullopt};
  BrowserProxy out;
  out.credentials.emplace(core::percent_decode_to_utf8(url->username()),
                          core::percent_decode_to_utf8(url->password()));
  url->set_username("");
  url->set_password("");
  out.server = std::string(url->href());
  while (!out.server.empty() && out.server.back() == '/') out.server.pop_back();
  return out;
}

std::vector<std::string> browser_launch_flags(const std::optional<std::string>& proxy_server) {
  std::vector<std::string> flags = {"--no-first-run",
                                    "--no-default-browser-check",
                                    "--password-store=basic",
                                    "--use-mock-keychain",
                                    "--disable-popup-blocking",
                                    "--disable-search-engine-choice-screen",
                                    "--lang=en-US"};
  if (proxy_server) flags.push_back("--proxy-server=" + *proxy_server);
  return flags;
}

std::vector<std::string> browser_command_line(const fs::path& profile, const RenderOptions& options,
                                              std::string_view first_tab) {
  std::uint32_t width = 1366;
  std::uint32_t height = 768;
  if (options.viewport) {
    width = options.viewport->width;
    height = options.viewport->height;
  } else if (options.mobile) {
    width = 412;
    height = 915;
  }
  // The pipe, not a port: any local user could drive a browser listening on
  // a port, with the crawl's cookies and credentials.
  std::vector<std::string> args = {
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile.string(),
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
  };
  if (options.headless) {
    args.push_back("--headless=new");
    args.push_back("--hide-scrollbars");
    args.push_back("--mute-audio");
  }
  // Automation defaults: no background traffic, updates, extensions or
  // throttling of tabs the browser thinks are hidden.
  for (const char* flag : {"--disable-background-networking", "--disable-background-timer-throttling",
                           "--disable-backgrounding-occluded-windows", "--disable-renderer-backgrounding",
                           "--disable-breakpad", "--disable-client-side-phishing-detection",
                           "--disable-component-update", "--disable-default-apps", "--disable-dev-shm-usage",
                           "--disable-extensions", "--disable-hang-monitor", "--disable-ipc-flooding-protection",
                           "--disable-prompt-on-repost", "--disable-sync", "--metrics-recording-only",
                           "--enable-automation", "--force-color-profile=srgb",
                           "--disable-features=Translate,MediaRouter,OptimizationHints"}) {
    args.emplace_back(flag);
  }
  if (options.ignore_https_errors) args.emplace_back("--ignore-certificate-errors");
  std::optional<std::string> proxy_server;
  if (options.proxy) proxy_server = parse_proxy_for_browser(*options.proxy).server;
  for (std::string& flag : browser_launch_flags(proxy_server)) args.push_back(std::move(flag));
  args.emplace_back(first_tab);
  return args;
}

core::Result<fs::path, RenderError> make_profile_folder(const std::optional<fs::path>& parent) {
  fs::path base;
  std::error_code ec;
  if (parent) {
    fs::create_directories(*parent, ec);
    if (ec) return core::fail(RenderError::io(ec, parent->string()));
    base = *parent;
  } else {
    base = fs::temp_directory_path(ec);
    if (ec) return core::fail(RenderError::io(ec, "temporary folder"));
  }
  // mkdtemp creates the folder exclusively, private to this user (0700).
  std::string name = (base / "quarnel-chromium-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    return core::fail(RenderError::io(std::error_code(errno, std::generic_category()), name));
  }
  return fs::path(name);
}

std::optional<std::string> root_sandbox_notice(unsigned uid) {
  if (uid != 0) return std::nullopt;
  return std::string("running as root: Chromium will not start with its sandbox as root, and Quarnel keeps the "
                     "sandbox; run the crawl as a normal user to render pages");
}

asio::awaitable<core::Result<std::shared_ptr<BrowserHandle>, RenderError>> launch_browser(
    const fs::path& executable, std::uint64_t instance, const RenderOptions& options, asio::any_io_executor executor,
    std::string first_tab) {
  if (auto notice = root_sandbox_notice(::geteuid())) log_event(spdlog::level::warn, kRendererTarget, *notice);
  auto profile = make_profile_folder(options.profile_parent);
  if (!profile) co_return core::fail(std::move(profile.error()));
  auto handle = std::make_shared<BrowserHandle>();
  handle->instance = instance;
  handle->profile_folder = *profile;  // removed with the handle on every failure below

  CdpConnection::Process process{executable, browser_command_line(*profile, options, first_tab), *profile / "browser-errors.log"};
  auto started = CdpConnection::start(executor, std::move(process), kCommandLimit);
  if (!started) {
    RenderError failed = RenderError::launch(started.error());
    failed.cause = RenderCause::launch_failed;
    co_return core::fail(std::move(failed));
  }
  handle->browser = std::move(*started);

  // The launch is complete when the browser answers over the pipe.
  auto version = co_await handle->browser->call("Browser.getVersion", {}, {}, kLaunchLimit);
  if (!version) {
    std::string text = version.error().timed_out ? "no answer over the DevTools pipe within 45s"
                                                 : "the browser exited before answering over the DevTools pipe";
    if (std::string tail = handle->browser->error_log_tail(); !tail.empty()) text += ": " + tail;
    RenderError failed = RenderError::launch(std::move(text));
    failed.cause = RenderCause::launch_failed;
    co_return core::fail(std::move(failed));
  }
  handle->alive = std::make_shared<std::atomic<bool>>(true);
  handle->browser->on_finished([alive = handle->alive] { alive->store(false); });
  co_return handle;
}

asio::awaitable<void> close_browser(BrowserHandle& handle) {
  auto guard = co_await handle.tabs.lock();
  if (handle.browser) {
    (void)co_await handle.browser->call("Browser.close", {}, {}, kCloseLimit);
    if (!co_await handle.browser->wait_for_exit(kCloseLimit)) handle.browser->kill();
    handle.browser->abort();
  }
  if (handle.alive) handle.alive->store(false);
}

asio::awaitable<core::Result<std::shared_ptr<BrowserHandle>, RenderError>> current_browser(RendererShared& shared) {
  auto guard = co_await shared.browser_slot_lock.lock();
  if (shared.browser_slot && is_alive(*shared.browser_slot)) co_return shared.browser_slot;
  if (shared.browser_slot) {
    log_event(spdlog::level::warn, kRendererTarget, "Chromium is gone, relaunching",
              {{"instance", std::to_string(shared.browser_slot->instance)}});
    co_await close_browser(*shared.browser_slot);
  }
  const std::uint64_t instance = shared.next_instance.fetch_add(1);
  auto launched = co_await launch_browser(shared.executable, instance, shared.options, shared.executor);
  if (!launched) co_return core::fail(std::move(launched.error()));
  shared.browser_slot = *launched;
  co_return std::move(*launched);
}

asio::awaitable<core::Result<Renderer, RenderError>> start_renderer(RenderOptions options) {
  Renderer renderer;
  if (options.warc_path) {
    auto writer = WarcWriter::create(*options.warc_path);
    if (!writer) co_return core::fail(RenderError::io(writer.error(), options.warc_path->string()));
    renderer.warc = std::move(*writer);
  }
  auto executable = resolve_browser(options.browser);
  if (!executable) co_return core::fail(std::move(executable.error()));
  if (options.proxy && parse_proxy_for_browser(*options.proxy).credentials) {
    co_return core::fail(RenderError::launch(std::string(kAuthenticatedProxyRefused)));
  }
  auto executor = co_await asio::this_coro::executor;
  renderer.shared = std::make_shared<RendererShared>(std::move(options), std::move(*executable), executor);
  auto first = co_await current_browser(*renderer.shared);
  if (!first) co_return core::fail(std::move(first.error()));
  co_return renderer;
}

asio::awaitable<void> close_renderer(Renderer& renderer) {
  if (!renderer.shared) co_return;
  std::shared_ptr<BrowserHandle> handle;
  {
    auto guard = co_await renderer.shared->browser_slot_lock.lock();
    handle = std::move(renderer.shared->browser_slot);
    renderer.shared->browser_slot.reset();
  }
  if (handle) co_await close_browser(*handle);
}

}  // namespace quarnel::render
