#include "core/records/page_cut.h"

namespace quarnel::core {

std::string body_announced_message(std::uint64_t announced, std::uint64_t limit) {
  return "content-length " + std::to_string(announced) + " exceeds limit " + std::to_string(limit);
}

std::string body_cut_message(std::uint64_t limit) {
  return "body exceeds limit of " + std::to_string(limit) + " bytes";
}

std::string header_refused_message(std::uint64_t size, std::uint64_t limit) {
  return "response headers of at least " + std::to_string(size) + " bytes exceed the limit of " +
         std::to_string(limit) + " bytes";
}

bool cut_for_size(const FetchResult& fetch) {
  return fetch.status != 0 && fetch.error && fetch.error->first == FetchErrorKind::too_large;
}

std::optional<std::string> page_cut_reason(const PageRecord& record) {
  if (cut_for_size(record.fetch)) return record.fetch.error->second;
  if (record.data && record.data->size_cut_at) {
    return "HTML cut to " + std::to_string(*record.data->size_cut_at) + " bytes at the page size limit";
  }
  return std::nullopt;
}

}  // namespace quarnel::core
