// A service failure as the window says it, in the window's language: a
// download folder another mirror holds, a file the system refused with its
// cause, a crawl message of a known form, or else the kind in words with the
// engine's own sentence as the detail. Every failure the service backend
// hands a screen or a notice is said through here.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "app/backend/service/crawl_message_text.h"
#include "service/service_error.h"

namespace quarnel::app {

std::string service_error_text(const service::ServiceError& error, const CrawlLabelOf& label_of = {});

// Why the system refused a file: "permission denied", "the disk is full",
// ... in the window's language; the system's own words for a cause without
// a text of ours.
std::string system_cause_text(const std::error_code& code);

// A failed save of the settings file `file`: when writing the file failed,
// the file and the cause and that the setting stays as it was; any other
// failure (a refused value) as service_error_text says it.
std::string settings_not_saved_text(const service::ServiceError& error, const std::filesystem::path& file);
std::string settings_file_not_saved_text(const std::filesystem::path& file, const std::error_code& cause);

// "No crawl is open. Start a crawl or open one from History." in the
// window's language.
std::string no_crawl_open_text();

}  // namespace quarnel::app
