// ServiceError: the one error type the service hands its front ends. The kind
// tells programs how to react, the message tells people what happened; errors
// of the layers below are converted here by fixed rules, so nothing else ever
// crosses the service boundary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/core_error.h"
#include "core/result.h"

namespace quarnel::service {

// The value's number is part of the contract (front ends store and send it).
enum class ServiceErrorKind : std::uint8_t {
  NotFound,
  InvalidInput,
  Conflict,
  Io,
  Storage,
  Network,
  Config,
  Render,
  Plugin,
  Internal,
};

// "not found", "invalid input", ... "internal error".
std::string_view kind_words(ServiceErrorKind kind);
// "NotFound", "InvalidInput", ... "Internal": the kind as front ends name it.
std::string_view kind_name(ServiceErrorKind kind);

// What a front end needs to say an error in its own language, beside the
// message, which stays the engine's sentence for programs and logs.
enum class ServiceErrorReason : std::uint8_t {
  unspecified,
  // Another mirror holds the output folder: `path` is the folder,
  // `holder_pid` its process (0 when it cannot be told).
  folder_in_use,
  // A new crawl name keeps no letter or digit.
  name_unusable,
  // A new crawl name that the system keeps for a device (CON, NUL, COM1 ...).
  name_reserved,
  // Another file already has the new name: `path` is that file.
  name_taken,
  // A crawl failed: its data could not be stored, its file was moved or
  // deleted under it, a worker of the engine failed, or its post-crawl
  // analysis failed. The message is the engine's sentence, for the log.
  crawl_storage_failed,
  crawl_file_lost,
  crawl_worker_failed,
  crawl_analysis_failed,
  // A crawl given no start URL that is an http(s) address.
  no_start_url,
  // The named profile is not stored.
  profile_missing,
  // A scheduled crawl names no profile or configuration and no default
  // profile is set.
  no_crawl_config,
  // The managed browser: no build exists for this system; its download
  // server answered with an error status (`http_status`); the server could
  // not be reached; the archive did not match its pinned digest; the
  // browser could not be started. A file the system refused carries its
  // `system_error` and `path` instead.
  browser_unsupported_platform,
  browser_download_status,
  browser_unreachable,
  browser_download_corrupt,
  browser_launch_failed,
};

struct ServiceError {
  ServiceError() = default;
  ServiceError(ServiceErrorKind kind_in, std::string message_in) : kind(kind_in), message(std::move(message_in)) {}

  ServiceErrorKind kind = ServiceErrorKind::Internal;
  std::string message;
  ServiceErrorReason reason = ServiceErrorReason::unspecified;
  // The operating system's error behind a file-system failure, when it came
  // from one, and the file or folder it concerns, when known.
  std::error_code system_error;
  std::filesystem::path path;
  std::int64_t holder_pid = 0;
  std::uint16_t http_status = 0;

  static ServiceError not_found(std::string message);
  static ServiceError invalid_input(std::string message);
  static ServiceError conflict(std::string message);
  static ServiceError io(std::string message);
  static ServiceError storage(std::string message);
  static ServiceError network(std::string message);
  static ServiceError config(std::string message);
  static ServiceError render(std::string message);
  static ServiceError plugin(std::string message);
  static ServiceError internal(std::string message);

  // A file-system failure: not found for a missing file or folder, else I/O;
  // the system's text as the message.
  static ServiceError from_io(const std::error_code& code);
  // The same for a named file or folder; the message stays the system's text.
  static ServiceError from_io(const std::error_code& code, const std::filesystem::path& path);
  // A conflict: another mirror writes into `folder`.
  static ServiceError folder_in_use(const std::filesystem::path& folder, std::int64_t pid, std::string message);
  // The same error with a reason a front end words, and the path it names.
  ServiceError with_reason(ServiceErrorReason why, std::filesystem::path about = {}) && {
    reason = why;
    path = std::move(about);
    return std::move(*this);
  }
  // By the core error's kind; the message is its shown form, prefix included.
  static ServiceError from_core(const core::CoreError& error);
  // A blocking-pool closure that did not produce its result.
  static ServiceError background_task_failed(std::string_view description);

  // The form front ends show: the message.
  const std::string& to_string() const { return message; }
  // The same error as programs see it: kind and message.
  friend bool operator==(const ServiceError& a, const ServiceError& b) {
    return a.kind == b.kind && a.message == b.message;
  }
};

template <class T>
using ServiceResult = core::Result<T, ServiceError>;

}  // namespace quarnel::service

// Passes a failed ServiceResult up as the enclosing function's error.
#define QUARNEL_TRY_SERVICE(expr)                                              \
  do {                                                                         \
    auto quarnel_try_service_ = (expr);                                        \
    if (!quarnel_try_service_) {                                               \
      return ::quarnel::core::fail(std::move(quarnel_try_service_).error());   \
    }                                                                          \
  } while (0)
