/*
 * Reads a plug-in's manifest from either of its two forms into one Manifest.
 * parse_manifest_comment extracts the TOML text of a leading comment block, from_toml converts
 * that to a JSON value, and from_json takes such a value directly; both then use the same Reader,
 * whose ReadFail exceptions they turn into error results. Reading checks only shapes and types, so
 * its result still has to go through validate, which checks ids, names and options and fills in
 * labels and defaults. The functions at the end write columns and settings back out as JSON.
 */
#include "plugins/manifest.h"

#include <toml++/toml.h>

#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include "core/json/error.h"
#include "core/json/writer.h"
#include "core/text/unicode.h"
#include "plugins/rhai/utf8.h"

namespace quarnel::plugins {

namespace json = core::json;

// The enumerator's number is the index, so the names must stand in the order of ColumnType's
// values.
std::string_view column_type_name(ColumnType type) {
  static constexpr std::array<std::string_view, 4> names = {"text", "number", "bool", "url"};
  return names[static_cast<std::size_t>(type)];
}

std::string_view setting_type_name(SettingType type) {
  static constexpr std::array<std::string_view, 4> names = {"bool", "number", "text", "select"};
  return names[static_cast<std::size_t>(type)];
}

namespace {

// Reader::variant returns a position in these lists that is cast to the enumeration, so their
// order must match the enumerators and the name tables above. For example "bool" is at 2 among the
// column types, and column_type_name gives "bool" for 2 again.
constexpr std::array<std::string_view, 4> kColumnTypes = {"text", "number", "bool", "url"};
constexpr std::array<std::string_view, 4> kSettingTypes = {"bool", "number", "text", "select"};

// A failure of the reader: its message, which ends the reading.
struct ReadFail {
  std::string message;
};

// Gives the "found" half of a type error, in the wording of the JSON reader's own messages.
std::string found_text(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::null:
      return std::string(json::kFoundNull);
    case json::Value::Kind::boolean:
      return json::found_boolean(v.as_bool());
    case json::Value::Kind::unsigned_integer:
      return json::found_integer(v.as_unsigned());
    case json::Value::Kind::signed_integer:
      return json::found_integer(v.as_signed());
    case json::Value::Kind::floating:
      return json::found_float(v.as_float(), json::FloatStyle::record);
    case json::Value::Kind::string:
      return json::found_string(v.as_string());
    case json::Value::Kind::array:
      return std::string(json::kFoundSequence);
    case json::Value::Kind::object:
      return std::string(json::kFoundMap);
    case json::Value::Kind::out_of_range_number:
      return std::string(json::syntax_message(json::Syntax::number_out_of_range));
  }
  return "value";
}

// Never returns, so code after a failed check can rely on the type it asked for.
[[noreturn]] void wrong_type(const json::Value& v, std::string_view expected) {
  throw ReadFail{json::invalid_type(found_text(v), expected)};
}

// The reading rules, shared by both forms. `lenient_arrays`: the TOML form,
// where values beyond a record's last field are dropped.
class Reader {
 public:
  explicit Reader(bool lenient_arrays) : lenient_(lenient_arrays) {}

  std::string string(const json::Value& v) {
    if (!v.is_string()) wrong_type(v, "a string");
    return v.as_string();
  }

  // Null counts as absent here, whereas string() refuses it: a null `tab_title` is accepted, a
  // null `label` is an error.
  std::optional<std::string> optional_string(const json::Value& v) {
    if (v.is_null()) return std::nullopt;
    return string(v);
  }

  std::optional<double> optional_number(const json::Value& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) wrong_type(v, "f64");
    return v.to_float();
  }

  std::vector<std::string> strings(const json::Value& v) {
    if (!v.is_array()) wrong_type(v, "a sequence");
    std::vector<std::string> out;
    for (const json::Value& item : v.as_array()) out.push_back(string(item));
    return out;
  }

  // Returns the position of the name in `names`. Both "text" and { "text": null } are accepted; a
  // map with two keys, or with a value that is not null, is a type error, and a name outside the
  // list is an unknown variant.
  template <std::size_t N>
  std::uint8_t variant(const json::Value& v, const std::array<std::string_view, N>& names) {
    const std::string* name = nullptr;
    if (v.is_string()) {
      name = &v.as_string();
    } else if (v.is_object() && v.as_object().size() == 1 && v.as_object().members()[0].value.is_null()) {
      // The externally tagged form of an enumeration: { "text": () }.
      name = &v.as_object().members()[0].key;
    } else {
      wrong_type(v, "string or map");
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == *name) return static_cast<std::uint8_t>(i);
    }
    throw ReadFail{json::unknown_variant(*name, std::span<const std::string_view>(names.data(), N))};
  }

  // Calls `field(index, value)` for each present field of a record, given
  // as an object (by key) or an array (by position); `required` fields
  // must be present.
  template <class Field>
  void record(const json::Value& v, std::string_view record_name, const std::vector<std::string_view>& keys,
              std::size_t required, Field&& field) {
    // Fields are handed over in the order of the object's members, not of `keys`, so a callback
    // must not count on an earlier field being set. Keys that are not in the list are ignored.
    if (v.is_object()) {
      std::vector<bool> seen(keys.size(), false);
      for (const json::Member& m : v.as_object()) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
          if (m.key == keys[i]) {
            seen[i] = true;
            field(i, m.value);
          }
        }
      }
      // The required fields are the first ones in `keys`: with 2 for a Manifest these are `id` and
      // `name`. As this runs after the fields were read, a wrong type in a field that is present
      // is reported before a missing one.
      for (std::size_t i = 0; i < required; ++i) {
        if (!seen[i]) throw ReadFail{json::missing_field(keys[i])};
      }
      return;
    }
    if (v.is_array()) {
      const auto& items = v.as_array();
      const std::string expected =
          "struct " + std::string(record_name) + " with " + std::to_string(keys.size()) + " elements";
      // An array may stop early once the required fields are there: ["price"] is a whole
      // ColumnSpec, but a Manifest of one element fails, with "struct Manifest with 8 elements" as
      // what was expected.
      if (items.size() < required) throw ReadFail{json::invalid_length(items.size(), expected)};
      // A column of four values fails in the JSON form; in the TOML form its first three are used.
      if (items.size() > keys.size() && !lenient_) throw ReadFail{json::invalid_length(items.size(), expected)};
      for (std::size_t i = 0; i < items.size() && i < keys.size(); ++i) field(i, items[i]);
      return;
    }
    wrong_type(v, "struct " + std::string(record_name));
  }

  ColumnSpec column(const json::Value& v) {
    ColumnSpec c;
    // The case numbers are positions in this key list, so a change to one needs the same change in
    // the other. The same holds for the two records below.
    record(v, "ColumnSpec", {"id", "label", "type"}, 1, [&](std::size_t i, const json::Value& f) {
      switch (i) {
        case 0:
          c.id = string(f);
          break;
        case 1:
          c.label = string(f);
          break;
        default:
          c.type = static_cast<ColumnType>(variant(f, kColumnTypes));
      }
    });
    return c;
  }

  SettingSpec setting(const json::Value& v) {
    SettingSpec s;
    record(v, "SettingSpec", {"id", "label", "type", "default", "description", "options", "min", "max"}, 1,
           [&](std::size_t i, const json::Value& f) {
             switch (i) {
               case 0:
                 s.id = string(f);
                 break;
               case 1:
                 s.label = string(f);
                 break;
               case 2:
                 s.type = static_cast<SettingType>(variant(f, kSettingTypes));
                 break;
               case 3:
                 // A null default is the same as none, and validate then picks one by type.
                 if (f.is_null()) {
                   s.default_value.reset();
                 } else {
                   // Kept as it came, since `type` may be read later than `default`; validate
                   // compares the two.
                   s.default_value = f;
                 }
                 break;
               case 4:
                 s.description = string(f);
                 break;
               case 5:
                 // Read whatever the type is; only a select setting is checked against them.
                 s.options = strings(f);
                 break;
               case 6:
                 s.min = optional_number(f);
                 break;
               default:
                 s.max = optional_number(f);
             }
           });
    return s;
  }

  Manifest manifest(const json::Value& v) {
    Manifest m;
    record(v, "Manifest", {"id", "name", "version", "description", "author", "tab_title", "columns", "settings"}, 2,
           [&](std::size_t i, const json::Value& f) {
             switch (i) {
               case 0:
                 m.id = string(f);
                 break;
               case 1:
                 m.name = string(f);
                 break;
               case 2:
                 m.version = string(f);
                 break;
               case 3:
                 m.description = string(f);
                 break;
               case 4:
                 m.author = string(f);
                 break;
               case 5:
                 m.tab_title = optional_string(f);
                 break;
               case 6:
                 // An absent list stays empty, but one given as null is an error.
                 if (!f.is_array()) wrong_type(f, "a sequence");
                 for (const json::Value& c : f.as_array()) m.columns.push_back(column(c));
                 break;
               default:
                 if (!f.is_array()) wrong_type(f, "a sequence");
                 for (const json::Value& s : f.as_array()) m.settings.push_back(setting(s));
             }
           });
    return m;
  }

 private:
  bool lenient_;
};

// TOML values as JSON values. Dates and times have no JSON form: they
// become an object no setting accepts; a float that is not finite counts
// as absent (null).
json::Value from_toml_node(const toml::node& node, int depth) {
  // Bounds the recursion. The root table has depth 0, so values down to depth 128 are converted
  // and deeper ones become null.
  if (depth > 128) return json::Value();
  if (const auto* t = node.as_table()) {
    json::Object o;
    for (const auto& [key, value] : *t) o.insert_or_assign(std::string(key.str()), from_toml_node(value, depth + 1));
    return json::Value(std::move(o));
  }
  if (const auto* a = node.as_array()) {
    json::Array out;
    for (const auto& item : *a) out.push_back(from_toml_node(item, depth + 1));
    return json::Value(std::move(out));
  }
  if (const auto* s = node.as_string()) return json::Value(std::string(s->get()));
  if (const auto* i = node.as_integer()) return json::Value(static_cast<long long>(i->get()));
  if (const auto* f = node.as_floating_point()) {
    // So `min = -inf` reads as no lower bound, and `default = nan` as no default.
    if (!std::isfinite(f->get())) return json::Value();
    return json::Value(f->get());
  }
  if (const auto* b = node.as_boolean()) return json::Value(b->get());
  // What is left is a date, a time or a date-time. Only a date keeps its value, as in
  // "2000-01-31".
  std::string text;
  if (const auto* d = node.as_date()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d->get().year, d->get().month, d->get().day);
    text = buf;
  } else {
    text = "date-time";
  }
  json::Object o;
  // The value is a string and not null, so Reader::variant does not take this one-member object
  // for a tagged name.
  o.insert_or_assign("$__toml_private_datetime", json::Value(text));
  return json::Value(std::move(o));
}

// Steps by whole code points: `next` moves past the decoded character, and `i` follows only if
// that was white space. The result is a view into `line`.
std::string_view trim_leading_space(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t next = i;
    if (!core::text::is_white_space(plugins::rhai::decode_utf8(line, next))) break;
    i = next;
  }
  return line.substr(i);
}

void append_options(std::string& out, const std::vector<std::string>& options) {
  out += '[';
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i) out += ", ";
    json::append_quoted(out, options[i]);
  }
  out += ']';
}

}  // namespace

// Fixed notation without a precision gives the shortest digits that read back as the same number,
// and no exponent: 10.0 gives "10", 0.5 gives "0.5". The buffer is this large because the biggest
// finite double has 309 digits before the point.
std::string format_bound(double value) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return std::to_string(value);
  return std::string(buf, res.ptr);
}

// Returns the value unchanged or an error; nothing is converted, so the string "5" is refused for
// a number setting.
core::Result<json::Value, std::string> SettingSpec::coerce(const SettingSpec& spec, const json::Value& value) {
  const std::string quoted = "'" + spec.id + "'";
  switch (spec.type) {
    case SettingType::boolean:
      if (!value.is_bool()) return core::fail(quoted + " expects a boolean");
      return value;
    case SettingType::number: {
      if (!value.is_number()) return core::fail(quoted + " expects a number");
      const double d = value.to_float();
      // Both bounds are inclusive: with min 0 and max 10, the value 10 is accepted, and 10.5 fails
      // with "must be <= 10".
      if (spec.min && *spec.min > d) return core::fail(quoted + " must be >= " + format_bound(*spec.min));
      if (spec.max && *spec.max < d) return core::fail(quoted + " must be <= " + format_bound(*spec.max));
      return value;
    }
    case SettingType::text:
      if (!value.is_string()) return core::fail(quoted + " expects a string");
      return value;
    case SettingType::select: {
      if (!value.is_string()) return core::fail(quoted + " expects a string");
      // Options are compared exactly, including case.
      for (const std::string& option : spec.options) {
        if (option == value.as_string()) return value;
      }
      std::string message = quoted + " must be one of ";
      append_options(message, spec.options);
      return core::fail(message);
    }
  }
  // Reached only if `type` holds none of the four enumerators.
  return core::fail(quoted + " expects a string");
}

core::Result<Manifest, std::string> Manifest::from_json(const json::Value& value) {
  try {
    // The strict reader: surplus array values are an error here. The result is not validated yet.
    return Reader(false).manifest(value);
  } catch (const ReadFail& f) {
    return core::fail(f.message);
  }
}

core::Result<Manifest, std::string> Manifest::from_toml(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return core::fail(std::string(e.description()) + " at line " + std::to_string(e.source().begin.line) +
                      " column " + std::to_string(e.source().begin.column));
  }
  const json::Value value = from_toml_node(table, 0);
  try {
    return Reader(true).manifest(value);
  } catch (const ReadFail& f) {
    return core::fail(f.message);
  }
}

// Takes the manifest by value and returns it completed; the first rule broken ends the check.
// Afterwards each column and setting has a label, and each setting has a default that coerce
// accepts.
core::Result<Manifest, std::string> Manifest::validate(Manifest m) {
  // Only the plug-in's own id may hold hyphens; column and setting ids may not.
  if (!is_valid_id(m.id, true)) return core::fail("id '" + m.id + "' must match [a-z0-9][a-z0-9_-]{0,63}");
  // Trimming serves the test only; the name keeps its outer white space.
  if (core::text::trim_white_space(m.name).empty()) return core::fail(std::string("name must not be empty"));
  std::set<std::string> seen;
  for (ColumnSpec& c : m.columns) {
    if (!is_valid_id(c.id, false)) return core::fail("column id '" + c.id + "' must match [a-z0-9][a-z0-9_]{0,63}");
    if (!seen.insert(c.id).second) return core::fail("duplicate column id '" + c.id + "'");
    if (c.label.empty()) c.label = c.id;
  }
  // Columns and settings are checked apart, so a column and a setting may share an id.
  seen.clear();
  for (SettingSpec& s : m.settings) {
    if (!is_valid_id(s.id, false)) return core::fail("setting id '" + s.id + "' must match [a-z0-9][a-z0-9_]{0,63}");
    if (!seen.insert(s.id).second) return core::fail("duplicate setting id '" + s.id + "'");
    if (s.label.empty()) s.label = s.id;
    // Must come before the defaults are filled in: options.front() below needs at least one
    // option.
    if (s.type == SettingType::select && s.options.empty()) {
      return core::fail("select setting '" + s.id + "' needs options");
    }
    if (!s.default_value) {
      switch (s.type) {
        case SettingType::boolean:
          s.default_value = json::Value(false);
          break;
        // The filled-in 0 has to meet the bounds as well: a number setting with min 1 and no
        // default fails with "must be >= 1".
        case SettingType::number:
          s.default_value = json::Value(0);
          break;
        case SettingType::text:
          s.default_value = json::Value(std::string());
          break;
        case SettingType::select:
          s.default_value = json::Value(s.options.front());
          break;
      }
    }
    // Runs for given and filled-in defaults alike.
    auto accepted = SettingSpec::coerce(s, *s.default_value);
    if (!accepted) return core::fail("default of " + accepted.error());
    s.default_value = std::move(*accepted);
  }
  if (m.tab_title && core::text::trim_white_space(*m.tab_title).empty()) {
    return core::fail(std::string("tab_title must not be empty"));
  }
  return m;
}

// Returns the block's lines with their markers removed, each ended by a newline, or nothing if the
// first line that is not blank lacks the marker. The first line without a marker ends the block,
// even a blank one, so an empty line inside the block has to be written as `//!`.
std::optional<std::string> parse_manifest_comment(std::string_view source) {
  std::string out;
  bool marker_seen = false;
  std::size_t pos = 0;
  // `pos` may equal the size when the text ends in a newline or is empty; that round sees an empty
  // last line and stops.
  while (pos <= source.size()) {
    std::size_t end = source.find('\n', pos);
    const bool last = end == std::string_view::npos;
    if (last) end = source.size();
    std::string_view line = source.substr(pos, end - pos);
    // Only a carriage return in front of a newline belongs to the line end, so the last line keeps
    // its own.
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Leading white space (Unicode) does not count.
    std::string_view trimmed = trim_leading_space(line);
    if (trimmed.starts_with("//!")) {
      marker_seen = true;
      std::string_view text = trimmed.substr(3);
      // One space at most is dropped, so deeper indentation reaches the TOML text: "//!   a"
      // leaves "  a".
      if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      out.append(text);
      out.push_back('\n');
    } else if (trimmed.empty() && !marker_seen) {
      // blank lines before the block are skipped
    } else {
      break;
    }
    if (last) break;
    pos = end + 1;
  }
  // A lone `//!` is enough to count as a block: the result is then "\n" rather than nothing, and
  // load_plugin does not go on to try `manifest()`.
  if (!marker_seen) return std::nullopt;
  return out;
}

// Accepts 1 to 64 characters. The ranges are compared directly, so the locale plays no part and
// other letters are refused. "a-b" passes only with `allow_hyphen`, and "_a" never does, because
// the first character must be a lower-case letter or digit.
bool is_valid_id(std::string_view id, bool allow_hyphen) {
  if (id.empty() || id.size() > 64) return false;
  auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lower_or_digit(id[0])) return false;
  for (char c : id.substr(1)) {
    if (!lower_or_digit(c) && c != '_' && !(allow_hyphen && c == '-')) return false;
  }
  return true;
}

// Keeps the order of the columns, and writes the type under the name that the reader accepts.
json::Value manifest_columns_json(const std::vector<ColumnSpec>& columns) {
  json::Array out;
  for (const ColumnSpec& c : columns) {
    json::Object o;
    o.insert_or_assign("id", json::Value(c.id));
    o.insert_or_assign("label", json::Value(c.label));
    o.insert_or_assign("type", json::Value(std::string(column_type_name(c.type))));
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

json::Value manifest_settings_json(const std::vector<SettingSpec>& settings) {
  json::Array out;
  for (const SettingSpec& s : settings) {
    json::Object o;
    o.insert_or_assign("id", json::Value(s.id));
    o.insert_or_assign("label", json::Value(s.label));
    o.insert_or_assign("type", json::Value(std::string(setting_type_name(s.type))));
    // Null stands for a default or bound that is not set, so each setting is written with the same
    // eight keys. After validate, the default is set.
    o.insert_or_assign("default", s.default_value ? *s.default_value : json::Value());
    o.insert_or_assign("description", json::Value(s.description));
    json::Array options;
    for (const std::string& option : s.options) options.push_back(json::Value(option));
    o.insert_or_assign("options", json::Value(std::move(options)));
    o.insert_or_assign("min", s.min ? json::Value(*s.min) : json::Value());
    o.insert_or_assign("max", s.max ? json::Value(*s.max) : json::Value());
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

}  // namespace quarnel::plugins
