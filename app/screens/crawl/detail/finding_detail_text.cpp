/*
 * Turns a finding's English detail into the text on screen by trying known shapes in order: the
 * page-cut id, the word "missing", then a leading number with an exact suffix. A detail that fits
 * no shape comes back unchanged, so new wordings stay readable.
 */
#include "app/screens/crawl/detail/finding_detail_text.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "app/i18n/translate.h"
#include "app/ui/cell_text.h"
#include "app/ui/number_format.h"
#include "core/records/page_cut.h"

namespace quarnel::app::screens {
namespace {

// The whole number `text` starts with and the rest after it.
std::optional<std::pair<std::uint64_t, std::string_view>> leading_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // For an unsigned value from_chars takes no sign or leading space and reports overflow as an
  // error, so "-5 bytes" gives nullopt.
  if (ec != std::errc() || at == text.data()) return std::nullopt;
  return std::pair{value, std::string_view(at, static_cast<std::size_t>(text.data() + text.size() - at))};
}

}  // namespace

std::string finding_detail_text(std::string_view finding_id, std::string_view detail) {
  if (finding_id == "validation.page_cut") return ui::page_cut_text(core::page_cut_of_reason(detail));
  if (detail == "missing") return translate("crawl.finding.detail.missing").str();
  const auto number = leading_number(detail);
  if (!number) return std::string(detail);
  const auto& [n, rest] = *number;
  // The rest has to match whole, its space included: "1500 ms" leaves " ms" and falls through to
  // the last return.
  if (rest == " bytes") return ui::format_byte_size(n);
  if (rest == " characters") {
    const TextArg args[] = {arg("n", ui::format_count(n))};
    return translate_plural("crawl.finding.detail.characters", n, args).str();
  }
  constexpr std::string_view kSimilar = "% similar to ";
  if (rest.starts_with(kSimilar)) {
    const TextArg args[] = {arg("percent", ui::format_count(n)), arg("url", rest.substr(kSimilar.size()))};
    return translate("crawl.finding.detail.similar_to", std::nullopt, args).str();
  }
  return std::string(detail);
}

}  // namespace quarnel::app::screens
