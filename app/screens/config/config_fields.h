// The crawl configuration form as data: every field of a CrawlConfig that
// the twelve pages edit, with its page, the heading it stands under, its
// kind of control and its texts, and the conversions between a
// configuration and the values its controls hold. The dialog's widgets hold
// those values; reading them back checks numbers and patterns and names the
// first faulty field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/result.h"

namespace quarnel::app::screens {

inline constexpr std::size_t kConfigPageCount = 12;

// The translation key of a page's name; any index past 10 is the last page.
std::string_view config_section_label(std::size_t page);

enum class ConfigFieldKind : std::uint8_t {
  toggle,            // a switch
  choice,            // one of `choices`
  whole,             // digits, an optional "+"
  optional_whole,    // the same; empty is none
  decimal,           // a non-negative number
  optional_decimal,  // the same; empty is none
  text,              // trimmed; empty is the field's default
  optional_text,     // trimmed; empty is none
  secret,            // taken as typed
  lines,             // one item a line
  comma_list,        // items separated by commas
  header_lines,      // "Name: value" a line
  replace_lines,     // pattern, a tab, the replacement, a line
  cookie_lines,      // "name=value" a line
};

bool is_multi_line(ConfigFieldKind kind);

using ConfigValue = std::variant<bool, std::size_t, std::string>;

struct ConfigField;
using ConfigGetter = ConfigValue (*)(const core::CrawlConfig&);
// An error text for a value that does not read; nothing is changed then.
using ConfigSetter = std::optional<std::string> (*)(core::CrawlConfig&, const ConfigValue&, const ConfigField&);

struct ConfigField {
  std::string_view id;  // the element id of the control
  std::uint8_t page;
  std::string_view group;  // the heading key it stands under
  ConfigFieldKind kind;
  std::string_view label_key;
  std::string_view hint_key;         // may be empty
  std::string_view name_key;         // the label in messages; empty: the label
  std::string_view placeholder_key;  // may be empty
  std::span<const std::string_view> choices;
  ConfigGetter get;
  ConfigSetter set;
};

std::span<const ConfigField> config_fields();
// The hint under a group's heading, when it has one.
std::optional<std::string_view> config_group_hint(std::string_view group_key);
// A note at the end of a page, when it has one.
std::optional<std::string_view> config_page_note(std::size_t page);

// The values of every field, in table order.
std::vector<ConfigValue> config_values(const core::CrawlConfig& config);

// The page the user's lists stand on.
inline constexpr std::size_t kCustomListsPage = 8;

// The user's lists of page 8.
struct CustomSearchRow {
  std::string name, pattern;
  bool regex = false;
  bool contains = true;
  friend bool operator==(const CustomSearchRow&, const CustomSearchRow&) = default;
};
struct ExtractorRow {
  std::string name;
  std::size_t kind = 0;  // 0 CSS selector, 1 XPath, 2 regular expression
  std::string expression, attribute;
  friend bool operator==(const ExtractorRow&, const ExtractorRow&) = default;
};
struct ScriptRow {
  std::string name, code;
  bool action = false;
  friend bool operator==(const ScriptRow&, const ScriptRow&) = default;
};
struct CustomLists {
  std::vector<CustomSearchRow> searches;
  std::vector<ExtractorRow> extractors;
  std::vector<ScriptRow> scripts;
  friend bool operator==(const CustomLists&, const CustomLists&) = default;
};
CustomLists custom_lists(const core::CrawlConfig& config);

// What is wrong with the form, and the page of the field that is wrong
// (the custom lists stand on page 8), so that the page can be shown.
struct ConfigFormError {
  std::string message;
  std::size_t page = 0;
  friend bool operator==(const ConfigFormError&, const ConfigFormError&) = default;
};

// `base` with every field and list replaced by the form's; the first
// faulty field (in table order, then the lists) gives the error.
core::Result<core::CrawlConfig, ConfigFormError> read_config_form(const std::vector<ConfigValue>& values,
                                                                  const CustomLists& lists, core::CrawlConfig base);

}  // namespace quarnel::app::screens
