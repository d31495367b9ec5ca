/*
 * Turns error records and notices into sentences in the locale that is current at the time of the
 * call. service_error_text does the central work: it tries the most specific facts first (a
 * browser cause, a held folder, a name problem, a system error, a known crawl message) and ends
 * with the kind plus the engine's sentence. Several narrower functions word one sort of failure
 * themselves and hand over to it, or give back no text, when the record lacks what they need.
 * Codes and paths are preferred to message text, because the messages come in the engine's
 * English.
 */
#include "app/backend/service/service_error_text.h"

#include <cerrno>
#include <limits>
#include <utility>
#include <string_view>

#include "app/i18n/translate.h"
#include "core/core_error.h"

namespace quarnel::app {
namespace {

// Gives the key of a sentence that takes the engine's words as its `detail`. The switch has no
// default, so a compiler that warns about unhandled enumerators points here when a kind is added.
std::string_view kind_key(service::ServiceErrorKind kind) {
  using K = service::ServiceErrorKind;
  switch (kind) {
    case K::NotFound: return "backend.error.kind.not_found";
    case K::InvalidInput: return "backend.error.kind.invalid_input";
    case K::Conflict: return "backend.error.kind.conflict";
    case K::Io: return "backend.error.kind.io";
    case K::Storage: return "backend.error.kind.storage";
    case K::Network: return "backend.error.kind.network";
    case K::Config: return "backend.error.kind.config";
    case K::Render: return "backend.error.kind.render";
    case K::Plugin: return "backend.error.kind.plugin";
    case K::Internal: return "backend.error.kind.internal";
  }
  // Reached by a value without a case above, which then reads as an internal error.
  return "backend.error.kind.internal";
}

// The engine's sentence without the lower layer's "storage: " and the like:
// the kind in words already says that.
std::string_view engine_detail(std::string_view message) {
  using K = core::CoreErrorKind;
  // The result is a view into `message`, so the caller's string must stay alive while it is used.
  for (K kind : {K::io, K::invalid_url, K::config, K::storage, K::network, K::parse}) {
    const std::string_view prefix = core::core_error_prefix(kind);
    // An empty prefix must be skipped: starts_with is true for it, so the loop would end with
    // nothing removed before the later kinds are tried. At most one prefix comes off: "storage:
    // the crawl file is locked" becomes "the crawl file is locked".
    if (!prefix.empty() && message.starts_with(prefix)) return message.substr(prefix.size());
  }
  return message;
}

}  // namespace

std::string system_cause_text(const std::error_code& code) {
  // The errno names below fit these two categories. The same number in another category is a
  // different error and keeps that category's message.
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    switch (code.value()) {
      case EACCES:
      case EPERM: return translate("backend.cause.denied").str();
      case EROFS: return translate("backend.cause.read_only").str();
      case ENOSPC:
      case EDQUOT: return translate("backend.cause.full").str();
      case ENOENT: return translate("backend.cause.missing").str();
      case ENOTDIR: return translate("backend.cause.not_folder").str();
      case EISDIR: return translate("backend.cause.is_folder").str();
      default: break;
    }
  }
  // Also the way out for an errno value without a case, such as the one for too many open files.
  return code.message();
}

std::optional<std::string> stored_system_cause_text(std::optional<std::int64_t> number) {
  // The range is checked on the 64-bit value, before the cast: 4294967324 would otherwise be cut
  // down to 28 and worded as an unrelated error.
  if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  // The generic category has the number read as an errno value, which lets it reach the switch in
  // system_cause_text.
  return system_cause_text(std::error_code(static_cast<int>(*number), std::generic_category()));
}

std::optional<std::string> browser_failure_text(const service::ServiceError& error) {
  using R = service::ServiceErrorReason;
  switch (error.reason) {
    case R::browser_unsupported_platform: return translate("backend.error.browser.unsupported_platform").str();
    case R::browser_download_status: {
      // A sentence about a status needs one to name. With 0 there is none, and the caller falls
      // back to the error's other facts.
      if (error.http_status == 0) return std::nullopt;
      const TextArg args[] = {arg("status", std::to_string(error.http_status))};
      return translate("backend.error.browser.download_status", std::nullopt, args).str();
    }
    case R::browser_unreachable: return translate("backend.error.browser.unreachable").str();
    case R::browser_download_corrupt: return translate("backend.error.browser.download_corrupt").str();
    case R::browser_launch_failed: return translate("backend.error.browser.launch_failed").str();
    // Reasons that do not concern the browser end here, so service_error_text can ask this
    // function first for any error.
    default: return std::nullopt;
  }
}

// Looks up the reason for a stored code and lets the other overload word it, so a record and a
// live error read the same. A new browser reason needs a row in kCauses as well as a case in that
// overload.
std::optional<std::string> browser_failure_text(std::string_view cause, std::optional<std::uint32_t> http_status) {
  using R = service::ServiceErrorReason;
  static constexpr std::pair<std::string_view, R> kCauses[] = {
      {"browser_unsupported_platform", R::browser_unsupported_platform},
      {"browser_download_status", R::browser_download_status},
      {"browser_unreachable", R::browser_unreachable},
      {"browser_download_corrupt", R::browser_download_corrupt},
      {"browser_launch_failed", R::browser_launch_failed},
  };
  for (const auto& [code, reason] : kCauses) {
    if (cause != code) continue;
    service::ServiceError error;
    error.reason = reason;
    // A status no answer has is not said.
    if (http_status && *http_status <= std::numeric_limits<std::uint16_t>::max()) {
      // The check above keeps this cast exact: 70000 would wrap to 4464 and be shown as a status.
      error.http_status = static_cast<std::uint16_t>(*http_status);
    }
    return browser_failure_text(error);
  }
  return std::nullopt;
}

std::string browser_failure_or_message(const service::ServiceError& error) {
  if (auto worded = browser_failure_text(error)) return std::move(*worded);
  // A file the system refused, with its path and cause in words.
  if (error.system_error && !error.path.empty()) return service_error_text(error);
  // The bare message, without the words for the kind that service_error_text puts in front.
  return error.message;
}

// The order of the checks decides the sentence: a reason worded here wins over a system_error in
// the same record. `label_of` matters for known crawl messages alone.
std::string service_error_text(const service::ServiceError& error, const CrawlLabelOf& label_of) {
  if (auto browser = browser_failure_text(error)) return std::move(*browser);
  if (error.reason == service::ServiceErrorReason::folder_in_use) {
    // A holder of 4494 gives the sentence with the process number; 0 means the holder is not known
    // and picks the one without it.
    if (error.holder_pid > 0) {
      const TextArg args[] = {arg("folder", error.path.string()), arg("pid", error.holder_pid)};
      return translate("backend.error.folder_in_use", std::nullopt, args).str();
    }
    const TextArg args[] = {arg("folder", error.path.string())};
    return translate("backend.error.folder_in_use_unknown", std::nullopt, args).str();
  }
  switch (error.reason) {
    case service::ServiceErrorReason::name_unusable: return translate("backend.error.name_unusable").str();
    case service::ServiceErrorReason::name_reserved:
    case service::ServiceErrorReason::name_taken: {
      // The name as the crawl list will show it: the file's stem.
      const std::string name = error.path.empty() ? std::string() : error.path.stem().string();
      // For /c/x.quarnel the name is "x"; an error without a path leaves it empty.
      const TextArg args[] = {arg("name", name)};
      return translate(error.reason == service::ServiceErrorReason::name_taken ? "backend.error.name_taken"
                                                                               : "backend.error.name_reserved",
                       std::nullopt, args)
          .str();
    }
    default: break;
  }
  if (error.system_error) {
    const std::string cause = system_cause_text(error.system_error);
    // Path and cause make a full sentence, so the kind and the engine's message are both left out.
    if (!error.path.empty()) {
      const TextArg args[] = {arg("path", error.path.string()), arg("cause", cause)};
      return translate("backend.error.file", std::nullopt, args).str();
    }
    // The engine's sentence names the file; the system's words at its end
    // become the cause in the window's language.
    std::string detail(engine_detail(error.message));
    const std::string system = error.system_error.message();
    // "cannot write /x/a.csv: No space left on device" keeps its start and gets the translated
    // cause in place of the last words. A sentence that does not end in the system's words goes on
    // unchanged.
    if (detail.ends_with(system)) detail.replace(detail.size() - system.size(), system.size(), cause);
    const TextArg args[] = {arg("detail", detail)};
    return translate(kind_key(error.kind), std::nullopt, args).str();
  }
  // Must come before the fallback below, which would show a known crawl message as raw engine text
  // behind its kind.
  if (auto known = known_crawl_message(error.message, label_of)) return std::move(*known);
  const TextArg args[] = {arg("detail", engine_detail(error.message))};
  return translate(kind_key(error.kind), std::nullopt, args).str();
}

std::string file_error_text(const core::CoreError& error, const std::filesystem::path& path) {
  // Without a system code there is no cause to name, so `path` goes unused and the converted error
  // is worded by its kind or message.
  if (!error.system_error) return service_error_text(service::ServiceError::from_core(error));
  const TextArg args[] = {arg("path", path.string()), arg("cause", system_cause_text(error.system_error))};
  return translate("backend.error.file", std::nullopt, args).str();
}

std::string settings_not_saved_text(const service::ServiceError& error, const std::filesystem::path& file) {
  // An error without a path is taken to be about `file`, which the caller was saving. Paths are
  // compared as spelled, without a look at the disk: /d/./settings.json does not equal
  // /d/settings.json.
  if (!error.system_error || !(error.path.empty() || error.path == file)) return service_error_text(error);
  return settings_file_not_saved_text(file, error.system_error);
}

std::string settings_file_not_saved_text(const std::filesystem::path& file, const std::error_code& cause) {
  const TextArg args[] = {arg("path", file.string()), arg("cause", system_cause_text(cause))};
  return translate("backend.error.settings_not_saved", std::nullopt, args).str();
}

std::string crawl_failure_text(const service::ServiceError& error) {
  using R = service::ServiceErrorReason;
  const char* key = nullptr;
  switch (error.reason) {
    case R::crawl_storage_failed: key = "app.notice.crawl_cause.storage"; break;
    case R::crawl_file_lost: key = "app.notice.crawl_cause.file_lost"; break;
    case R::crawl_worker_failed: key = "app.notice.crawl_cause.worker"; break;
    case R::crawl_analysis_failed: key = "app.notice.crawl_cause.analysis"; break;
    // The empty text tells notice_text to use the error's message instead.
    default: return {};
  }
  std::string text = translate(key).str();
  if (error.system_error) text += ": " + system_cause_text(error.system_error);
  return text;
}

std::string notice_text(const service::Notice& notice, const CrawlLabelOf& label_of) {
  using service::NoticeKind;
  // Worded ahead for the browser and control notices; crawl_failed builds its own text. Without a
  // cause it stays empty, and a control_failed notice is then empty too.
  const std::string cause = notice.cause ? service_error_text(*notice.cause, label_of) : std::string();
  switch (notice.kind) {
    case NoticeKind::text: return crawl_message_text(notice.text, label_of);
    case NoticeKind::crawl_failed: {
      // Worded by its cause, with the system's reason where one is known;
      // the engine's own sentence is for the log.
      std::string why = notice.cause ? crawl_failure_text(*notice.cause) : std::string();
      // An error without a crawl cause code, such as internal("boom"), is said by its message.
      if (why.empty() && notice.cause) why = crawl_message_text(notice.cause->message, label_of);
      const TextArg args[] = {arg("err", why)};
      return translate("app.notice.crawl_failed", std::nullopt, args).str();
    }
    case NoticeKind::browser_installed: return translate("app.notice.chromium_installed").str();
    case NoticeKind::browser_install_failed: {
      const TextArg args[] = {arg("err", cause)};
      return translate("app.notice.chromium_failed", std::nullopt, args).str();
    }
    case NoticeKind::control_failed: return cause;
  }
  return crawl_message_text(notice.text, label_of);
}

std::string no_crawl_open_text() { return translate("backend.error.no_crawl_open").str(); }

}  // namespace quarnel::app
