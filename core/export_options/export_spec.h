// Export requests that schedules carry and run after their crawl: one tab
// (optionally narrowed to a filter), one bulk data set, one report, a
// sitemap, a named group of tables or the product-card files, in a file
// format, into a folder. They reach disk only inside settings.json (the
// indented form) and are read back from parsed JSON values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/export_options/cards_export_options.h"
#include "core/export_options/export_ids.h"
#include "core/export_options/sitemap_options.h"
#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::core {

enum class Format : std::uint8_t { csv, xlsx, json, ndjson, xml };

// One tab's rows, optionally narrowed to a filter id of that tab such as
// "page_titles.missing".
struct TabExport {
  Tab tab = Tab::internal;
  std::optional<std::string> filter;

  friend bool operator==(const TabExport&, const TabExport&) = default;
};

// A member of a group: tab (0), bulk (1) or report (2).
using ExportItem = std::variant<TabExport, BulkExport, Report>;

struct ExportPreset {
  std::string name = "export";
  std::vector<ExportItem> items;  // members that fail to read are dropped
  Format format = Format::csv;
  bool csv_bom = false;

  friend bool operator==(const ExportPreset&, const ExportPreset&) = default;
};

// tab (0), bulk (1), report (2), sitemap (3), preset (4), cards (5).
using ExportKind =
    std::variant<TabExport, BulkExport, Report, SitemapOptions, ExportPreset, CardsExportOptions>;

struct ExportSpec {
  ExportKind kind;
  Format format = Format::csv;
  // May hold "{date}", "{time}" and "{crawl}", replaced when the export runs.
  std::string dir;
  bool csv_bom = false;
  // Keys a newer version wrote, kept for settings.json's next save.
  json::Object unknown_keys{};

  friend bool operator==(const ExportSpec&, const ExportSpec&) = default;
};

// The display title of a group member: the tab's label (": {filter}" added
// for a filter), or the label of the bulk export or report, without its URL.
std::string export_item_title(const ExportItem& item);

// An ExportSpec can be written unless its folder is not valid UTF-8; a
// writer of settings.json that embeds specs checks each with this first.
Result<void, std::string> check_export_spec_writable(const ExportSpec& spec);

// The indented form, as settings.json holds it. Fails only for a folder that
// is not valid UTF-8: "path contains invalid UTF-8 characters".
Result<std::string, std::string> write_export_spec_json(const ExportSpec& spec,
                                                        json::Form form = json::Form::pretty);
Result<ExportSpec, json::ReadError> read_export_spec_value(const json::Value& value);
Result<ExportPreset, json::ReadError> read_export_preset_value(const json::Value& value);

// A schedule's "exports": every element read on its own; those that fail are
// dropped and the others keep their order.
std::vector<ExportSpec> read_export_specs_value(const json::Array& elements);

// The folder of a scheduled export: every "{date}" becomes `date` (%Y-%m-%d),
// then every "{time}" `time` (%H%M%S), then every "{crawl}" `crawl`.
std::string render_export_file_name(std::string_view dir, std::string_view date,
                                    std::string_view time, std::string_view crawl);

// The keys of `edited` whose values differ from those of `reference`, in the
// order of `edited` (the mirror options a user changed from the defaults).
std::vector<std::string> changed_option_keys(const json::Object& edited,
                                             const json::Object& reference);

inline constexpr std::string_view kInvalidUtf8Path = "path contains invalid UTF-8 characters";

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonEnum<Format> {
  static constexpr std::array<std::string_view, 5> names = {"csv", "xlsx", "json", "ndjson", "xml"};
};

template <>
struct JsonRecord<TabExport> {
  static RecordDesc<TabExport> describe();
};
template <>
struct JsonTagged<ExportItem> {
  static TaggedDesc<ExportItem> describe();
};
template <>
struct JsonRecord<ExportPreset> {
  static RecordDesc<ExportPreset> describe();
};
template <>
struct JsonTagged<ExportKind> {
  static TaggedDesc<ExportKind> describe();
};
template <>
struct JsonRecord<ExportSpec> {
  static constexpr auto unknown_members = &ExportSpec::unknown_keys;
  static constexpr bool unknown_members_in_files_only = true;
  static RecordDesc<ExportSpec> describe();
};

}  // namespace quarnel::core::json
