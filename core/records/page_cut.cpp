/*
 * Words the messages for responses over a size limit, picks the reason a page was cut, and reads
 * the numbers back out of that reason. The writers and the reader share the text pieces below, so
 * both follow a changed piece, but a message written with the earlier wording then falls back to a
 * cut without numbers. The header refusal has no such counterpart and also ends in that fallback.
 */
#include "core/records/page_cut.h"

#include <charconv>
#include <string_view>

namespace quarnel::core {

namespace {

constexpr std::string_view kAnnounced = "content-length ";
constexpr std::string_view kExceeds = " exceeds limit ";
constexpr std::string_view kGrew = "body exceeds limit of ";
constexpr std::string_view kBytes = " bytes";
constexpr std::string_view kHtmlCut = "HTML cut to ";
constexpr std::string_view kHtmlCutEnd = " bytes at the page size limit";

// The number at the start of `text` up to `end`, which must follow it.
std::optional<std::uint64_t> number_before(std::string_view text, std::string_view end) {
  std::uint64_t value = 0;
  const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Everything after the digits has to equal `end`: "500 bytes" with " bytes" gives 500, while
  // "500 bytes more" gives none. No digits, a minus sign or a value beyond 64 bits fails through
  // `ec`.
  if (ec != std::errc() || std::string_view(at, text.data() + text.size() - at) != end) return std::nullopt;
  return value;
}

}  // namespace

std::string body_announced_message(std::uint64_t announced, std::uint64_t limit) {
  return std::string(kAnnounced) + std::to_string(announced) + std::string(kExceeds) + std::to_string(limit);
}

std::string body_cut_message(std::uint64_t limit) {
  return std::string(kGrew) + std::to_string(limit) + std::string(kBytes);
}

std::string header_refused_message(std::uint64_t size, std::uint64_t limit) {
  return "response headers of at least " + std::to_string(size) + " bytes exceed the limit of " +
         std::to_string(limit) + " bytes";
}

bool cut_for_size(const FetchResult& fetch) {
  // Status 0 is excluded, so a too_large error without an answer is not taken for a shortened
  // page.
  return fetch.status != 0 && fetch.error && fetch.error->first == FetchErrorKind::too_large;
}

std::optional<std::string> page_cut_reason(const PageRecord& record) {
  // The fetcher's message goes first because size_cut_at is set for its cuts too; the other order
  // would report them as HTML cuts and lose the announced size.
  if (cut_for_size(record.fetch)) return record.fetch.error->second;
  if (record.data && record.data->size_cut_at) {
    return std::string(kHtmlCut) + std::to_string(*record.data->size_cut_at) + std::string(kHtmlCutEnd);
  }
  return std::nullopt;
}

PageCut page_cut_of_reason(std::string_view reason) {
  if (reason.starts_with(kAnnounced)) {
    const std::string_view rest = reason.substr(kAnnounced.size());
    // For "content-length 900 exceeds limit 500" the rest is "900 exceeds limit 500", split at 3
    // into 900 and 500.
    const auto split = rest.find(kExceeds);
    if (split != std::string_view::npos) {
      const auto announced = number_before(rest.substr(0, split), "");
      const auto limit = number_before(rest.substr(split + kExceeds.size()), "");
      // If either number fails to parse, control leaves the chain and reaches the default at the
      // end.
      if (announced && limit) return PageCut{PageCut::Kind::announced, *announced, *limit, 0};
    }
  } else if (reason.starts_with(kGrew)) {
    if (const auto limit = number_before(reason.substr(kGrew.size()), kBytes)) return PageCut{PageCut::Kind::grew, 0, *limit, 0};
  } else if (reason.starts_with(kHtmlCut)) {
    if (const auto kept = number_before(reason.substr(kHtmlCut.size()), kHtmlCutEnd)) {
      return PageCut{PageCut::Kind::html, 0, 0, *kept};
    }
  }
  // The default kind is at_limit with all numbers zero: a cut is known, its sizes are not.
  return PageCut{};
}

std::optional<PageCut> page_cut_of(const PageRecord& record) {
  const std::optional<std::string> reason = page_cut_reason(record);
  // None means the page was not cut; a cut with unreadable wording still yields a value.
  if (!reason) return std::nullopt;
  return page_cut_of_reason(*reason);
}

}  // namespace quarnel::core
