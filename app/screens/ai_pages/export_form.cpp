/*
 * Moves the export form's typed text to and from the export options. export_form_refusal should
 * run before the options are used: it reports a limit that does not read, then an OpenAI feed that
 * lacks its seller details, while to_options on its own puts 50 in place of such a limit.
 */
#include "app/screens/ai_pages/export_form.h"

#include "app/i18n/translate.h"
#include "app/screens/list/url_list_text.h"
#include "app/screens/number_text.h"
#include "core/text/unicode.h"

namespace quarnel::app::ai_pages {

using core::text::trim_white_space;

std::vector<std::string> split_target_countries(std::string_view text) { return screens::split_at(text, ",;\n"); }

// Blank text means 50, and 0 is a valid limit. None means the text is not a whole number in range,
// so callers can tell it from the blank case.
std::optional<std::uint64_t> read_llms_limit(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return 50;
  const auto limit = screens::read_whole_field(trimmed, 0, UINT64_MAX);
  if (!limit) return std::nullopt;
  return *limit;
}

std::optional<std::string> export_form_refusal(const ExportFormValues& form) {
  // Comes first because to_options would hide a bad limit behind the default. It applies to all
  // presets.
  if (!read_llms_limit(form.llms_limit)) {
    const std::string typed(trim_white_space(form.llms_limit));
    const TextArg args[] = {arg("label", translate("ai_pages.export.llms_limit").str()), arg("value", typed)};
    return translate("config.error.not_whole", std::nullopt, args).str();
  }
  if (openai_feed_incomplete(to_options(form))) return translate("ai_pages.export.openai_needs").str();
  return std::nullopt;
}

core::CardsExportOptions to_options(const ExportFormValues& form) {
  core::CardsExportOptions options;
  // Each test excludes the one preset that leaves its group out, so a preset that is neither feeds
  // nor markdown turns on both groups.
  const bool pages = form.preset != CardsExportPreset::feeds;
  const bool feeds = form.preset != CardsExportPreset::markdown;
  options.markdown = options.llms = pages;
  options.openai_feed = options.merchant_feed = options.jsonld = feeds;
  // Trimming makes a field of blanks empty, so openai_feed_incomplete counts it as missing.
  options.seller_name = std::string(trim_white_space(form.seller_name));
  options.target_countries = split_target_countries(form.target_countries);
  options.store_country = std::string(trim_white_space(form.store_country));
  options.include_unverified_price = form.include_unverified;
  // A limit that does not read never gets this far (export_form_refusal).
  options.llms_section_limit = read_llms_limit(form.llms_limit).value_or(50);
  return options;
}

// Overwrites only the text fields that the options carry; the preset, the folder and the price
// choice stay as they are.
void fill_from_options(ExportFormValues& form, const core::CardsExportOptions& options) {
  form.seller_name = options.seller_name;
  form.target_countries.clear();
  for (std::size_t i = 0; i < options.target_countries.size(); ++i) {
    // The comma is one of the marks split_target_countries splits at, so "DE" and "AT" become "DE,
    // AT" and can be split again.
    if (i > 0) form.target_countries += ", ";
    form.target_countries += options.target_countries[i];
  }
  form.store_country = options.store_country;
  form.llms_limit = std::to_string(options.llms_section_limit);
}

// False whenever the OpenAI feed is off, so a markdown export never needs the seller's details.
bool openai_feed_incomplete(const core::CardsExportOptions& options) {
  return options.openai_feed &&
         (options.seller_name.empty() || options.target_countries.empty() || options.store_country.empty());
}

// A folder of blanks counts as not given.
std::string export_folder(const ExportFormValues& form, const std::string& default_folder) {
  const std::string_view folder = trim_white_space(form.folder);
  return folder.empty() ? default_folder : std::string(folder);
}

}  // namespace quarnel::app::ai_pages
