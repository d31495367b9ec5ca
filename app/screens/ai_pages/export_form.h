// The export dialog's form as values: the five texts the user types, the
// preset of file kinds and the unverified-price switch, and how they turn
// into the export options (and back from remembered ones). The form lives
// as long as the screen, so what was typed stays between openings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/export_options/cards_export_options.h"

namespace quarnel::app::ai_pages {

// Markdown copy and llms.txt; product feeds; everything.
enum class CardsExportPreset : std::uint8_t { markdown = 0, feeds = 1, everything = 2 };

struct ExportFormValues {
  std::string seller_name;
  std::string target_countries;
  std::string store_country;
  std::string llms_limit = "50";
  std::string folder;
  CardsExportPreset preset = CardsExportPreset::markdown;
  bool include_unverified = false;
};

// Split at commas, semicolons and line feeds, pieces trimmed, empty ones dropped.
std::vector<std::string> split_target_countries(std::string_view text);
// The limit as typed, trimmed: empty is the default, 50; none when it is no
// whole number from 0 (the form refuses it rather than export with another).
std::optional<std::uint64_t> read_llms_limit(std::string_view text);
// Why the form cannot export as it stands, in the current language: a limit
// that does not read, or the OpenAI feed without its seller data.
std::optional<std::string> export_form_refusal(const ExportFormValues& form);

core::CardsExportOptions to_options(const ExportFormValues& form);
// The seller name, countries (joined with ", "), store country and limit;
// the preset, the switch and the folder stay as they are.
void fill_from_options(ExportFormValues& form, const core::CardsExportOptions& options);
// The OpenAI feed is chosen but the seller name, the countries or the store country is missing.
bool openai_feed_incomplete(const core::CardsExportOptions& options);
// The folder input trimmed, or the dialog's default folder when that leaves nothing.
std::string export_folder(const ExportFormValues& form, const std::string& default_folder);

}  // namespace quarnel::app::ai_pages
