// A service failure as the window says it, in the window's language: a
// download folder another mirror holds, a file the system refused with its
// cause, a crawl message of a known form, or else the kind in words with the
// engine's own sentence as the detail. Every failure the service backend
// hands a screen or a notice is said through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/backend/service/crawl_message_text.h"
#include "service/service_error.h"
#include "service/status/desktop_records.h"

namespace quarnel::app {

std::string service_error_text(const service::ServiceError& error, const CrawlLabelOf& label_of = {});

// Why the system refused a file: "permission denied", "the disk is full",
// ... in the window's language; the system's own words for a cause without
// a text of ours.
std::string system_cause_text(const std::error_code& code);
// The same for an error number a record keeps (errno); none for no number,
// or one no system error has (outside an int), which is then not said.
std::optional<std::string> stored_system_cause_text(std::optional<std::int64_t> number);

// A file of ours the system refused to write at `path`: the file and the cause
// in the window's language; any other failure as service_error_text says it.
std::string file_error_text(const core::CoreError& error, const std::filesystem::path& path);

// A failed save of the settings file `file`: when writing the file failed,
// the file and the cause and that the setting stays as it was; any other
// failure (a refused value) as service_error_text says it.
std::string settings_not_saved_text(const service::ServiceError& error, const std::filesystem::path& file);
std::string settings_file_not_saved_text(const std::filesystem::path& file, const std::error_code& cause);

// Why the managed browser could not be installed or started, from the
// error's cause (no build for this system, an error status of the download
// server, no answer from it, a corrupt archive, a browser that did not
// start), in the window's language; none for an error without such a cause.
std::optional<std::string> browser_failure_text(const service::ServiceError& error);
// The same, else the error's own text (a record of an error without a
// cause says what the layer below said).
std::string browser_failure_or_message(const service::ServiceError& error);
// The same from a stored record's cause code ("browser_unreachable", ...,
// the reason's name) and the download server's status; none for another code.
std::optional<std::string> browser_failure_text(std::string_view cause, std::optional<std::uint32_t> http_status);

// Why a crawl failed, from the cause code of its error (its data not
// stored, its file lost, an engine failure, its analysis failed) and the
// system's reason when known; empty for an error without such a code.
std::string crawl_failure_text(const service::ServiceError& error);

// A notice of the service's tasks in the window's language, from its record
// (kind, crawl id, cause); a notice of text as crawl_message_text says it.
std::string notice_text(const service::Notice& notice, const CrawlLabelOf& label_of = {});

// "No crawl is open. Start a crawl or open one from History." in the
// window's language.
std::string no_crawl_open_text();

}  // namespace quarnel::app
