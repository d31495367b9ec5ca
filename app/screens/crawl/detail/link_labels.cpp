/*
 * Builds translation keys from a prefix and a name found in a table, and formats times for the
 * local zone. The place of a name in its table is its code, so moving or inserting an entry
 * changes the label of each code after it.
 */
#include "app/screens/crawl/detail/link_labels.h"

#include <QDateTime>
#include <array>

#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

constexpr std::array<std::string_view, 15> kKinds = {
    "hyperlink", "image",    "css",      "js",  "media",        "canonical", "next",    "prev",
    "hreflang",  "amp",      "meta_refresh", "iframe", "mobile_alt", "sitemap", "redirect"};
constexpr std::array<std::string_view, 6> kPositions = {"nav", "header", "content", "aside", "footer", "unknown"};
constexpr std::array<std::string_view, 4> kPathTypes = {"absolute", "root_relative", "protocol_relative",
                                                        "path_relative"};
constexpr std::array<std::string_view, 12> kChecks = {
    "keyword_in_title",     "keyword_at_title_start", "keyword_in_h1",          "keyword_in_url",
    "keyword_in_meta_description", "keyword_in_first_100_words", "keyword_density", "keyword_in_h2",
    "keyword_in_image_alt", "inlink_anchor_with_keyword", "content_length", "readability"};

// The bound comes from the table's own size: kind 14 gives "redirect", the last of 15, and kind 15
// falls back to "hyperlink".
template <std::size_t N>
std::string label_of(std::string_view prefix, const std::array<std::string_view, N>& names, std::uint8_t code) {
  const std::string_view name = code < N ? names[code] : names[0];
  return ui::tr_str(std::string(prefix) + std::string(name));
}

}  // namespace

std::string link_kind_label(std::uint8_t kind) { return label_of("crawl.link_kind.", kKinds, kind); }
std::string link_position_label(std::uint8_t position) {
  return label_of("crawl.link_position.", kPositions, position);
}
std::string path_type_label(std::uint8_t path_type) { return label_of("crawl.path_type.", kPathTypes, path_type); }

std::string grade_check_label(std::string_view check_id) {
  // Only listed ids become translation keys. An unlisted id such as "some_new_check" is shown as
  // "some new check" and is not looked up.
  for (std::string_view known : kChecks) {
    if (known == check_id) return ui::tr_str("crawl.grade.check." + std::string(known));
  }
  std::string text(check_id);
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

std::string format_local_time(store::DateTime utc) {
  // The count is used as milliseconds, so DateTime has to tick in milliseconds. The fixed pattern
  // drops the seconds and is the input that format_date_time_text turns into the language's form.
  const auto ms = utc.time_since_epoch().count();
  return ui::format_date_time_text(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::LocalTime)
                                       .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                       .toStdString());
}

}  // namespace quarnel::app::screens
