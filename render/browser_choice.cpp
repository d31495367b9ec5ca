/*
 * Picks the browser executable to run by listing candidate paths in order of preference and taking
 * the first that exists. The candidate list is built afresh from the environment on each call, so
 * a changed variable takes effect at the next search. resolve_browser puts the managed build ahead
 * of that search for the automatic choice, and uses one source alone for the other kinds. Failures
 * come back as a no-browser error whose text tells the user what was tried.
 */
#include "render/browser_choice.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/encoding/utf8.h"
#include "render/managed_browser.h"

namespace fs = std::filesystem;

namespace quarnel::render {

namespace {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !core::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// `relative`'s backslash-separated parts joined onto `base` one by one, so
// the layout reads the same on every system.
fs::path join_components(const std::string& base, std::string_view relative) {
  fs::path out(base);
  std::size_t start = 0;
  // On Linux a backslash is an ordinary file name character, so the text can't be appended whole:
  // base "/pf" with "Google\Chrome" must become "/pf/Google/Chrome".
  for (std::size_t slash; (slash = relative.find('\\', start)) != std::string_view::npos;
       start = slash + 1) {
    out /= std::string(relative.substr(start, slash - start));
  }
  out /= std::string(relative.substr(start));
  return out;
}

}  // namespace

std::vector<fs::path> system_browser_candidates() {
  std::vector<fs::path> out;
  // Goes in first so that it wins over the installed browsers; when it names no existing file, the
  // search simply moves on.
  if (auto override_path = env_text("QUARNEL_CHROME"); override_path && !override_path->empty()) {
    out.emplace_back(*override_path);
  }
  static constexpr std::string_view kWindowsBrowsers[] = {
      "Google\\Chrome\\Application\\chrome.exe",
      "Microsoft\\Edge\\Application\\msedge.exe",
      "Chromium\\Application\\chrome.exe",
      "BraveSoftware\\Brave-Browser\\Application\\brave.exe",
  };
  for (const char* variable : {"PROGRAMFILES", "PROGRAMFILES(X86)", "LOCALAPPDATA"}) {
    auto base = env_text(variable);
    if (!base) continue;
    for (std::string_view relative : kWindowsBrowsers) out.push_back(join_components(*base, relative));
  }
  // Linux: the names distributions install, each looked up on PATH.
  const std::string path = env_text("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  // Names are the outer loop, so chromium in a late PATH folder beats google-chrome in an early
  // one.
  for (std::string_view name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
                                "microsoft-edge", "brave-browser"}) {
    std::size_t start = 0;
    // "/a::/b" yields "/a", an empty part that is skipped, and "/b"; start then passes the end and
    // the loop stops.
    while (start <= path.size()) {
      std::size_t colon = path.find(':', start);
      if (colon == std::string::npos) colon = path.size();
      const std::string folder = path.substr(start, colon - start);
      if (!folder.empty()) out.push_back(fs::path(folder) / name);
      start = colon + 1;
    }
  }
  return out;
}

std::optional<fs::path> find_system_browser() {
  for (const fs::path& candidate : system_browser_candidates()) {
    if (is_existing_file(candidate)) return candidate;
  }
  return std::nullopt;
}

core::Result<fs::path, RenderError> resolve_browser(const BrowserChoice& choice) {
  switch (choice.kind) {
    case BrowserChoice::Kind::automatic: {
      // A failure here is kept rather than returned, because a system browser can still satisfy
      // the automatic choice.
      auto managed = default_browser_build();
      if (managed && is_managed_browser_installed(*managed)) return managed_browser_executable(*managed);
      if (auto found = find_system_browser()) return *found;
      // Say why the managed build was not even looked for.
      if (!managed && managed.error().kind == RenderErrorKind::NoBrowser) {
        return core::fail(RenderError::no_browser("no system Chrome is installed, and " + managed.error().first));
      }
      return core::fail(
          RenderError::no_browser("neither the managed Chromium nor a system Chrome is installed"));
    }
    case BrowserChoice::Kind::managed: {
      // Here path is an install root, not an executable. There is no fallback to a system browser,
      // so the caller gets the managed build or an error.
      auto managed = choice.path ? pinned_browser_build(*choice.path) : default_browser_build();
      if (!managed) return core::fail(managed.error());
      if (is_managed_browser_installed(*managed)) return managed_browser_executable(*managed);
      return core::fail(RenderError::no_browser(
          "the managed Chromium is not installed (call ChromiumManager::ensure_installed)"));
    }
    case BrowserChoice::Kind::system: {
      if (auto found = find_system_browser()) return *found;
      return core::fail(RenderError::no_browser("no system Chrome/Chromium found (set QUARNEL_CHROME)"));
    }
    case BrowserChoice::Kind::path: {
      const fs::path path = choice.path.value_or(fs::path());
      if (is_existing_file(path)) return path;
      return core::fail(RenderError::no_browser(path.string() + " does not exist"));
    }
  }
  // Reached only when kind holds a value outside the enumerators handled above.
  return core::fail(RenderError::no_browser("unknown browser choice"));
}

}  // namespace quarnel::render
