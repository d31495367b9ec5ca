/*
 * Reads and writes export requests as JSON, gives group members their titles and fills in the
 * placeholders of the folder name. A single spec either reads or gives an error, while a list of
 * specs or of group members drops what does not read and keeps the rest. The codecs and describe()
 * functions in the second half are what the read and write calls go through. They pick variant
 * alternatives by index, so they depend on the order of types in ExportItem and ExportKind.
 */
#include "core/export_options/export_spec.h"

namespace quarnel::core {
namespace {

// Decodes one sequence at a time: the lead byte gives the count n of further bytes and the top
// bits of the code point. Lead bytes C0 and C1 are refused because they could only encode values
// below 0x80. For C3 A9, n is 1 and cp goes from 0x03 to 0xE9. An empty string is valid.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the text is invalid; the test also keeps s[i + k] in
      // range.
      if (i + k >= s.size()) return false;
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, values above 0x10FFFF and surrogates, which the byte tests above let
    // through: E0 80 80 decodes to 0, F4 90 80 80 to 0x110000 and ED A0 80 to 0xD800.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// Copies into a new string and goes on after the match in the old one, so text that `to` brings in
// is not searched again. `from` must not be empty, or the position would never move on.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = text.find(from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += to;
    at = found + from.size();
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string export_item_title(const ExportItem& item) {
  // The cases follow the order of the variant, with report as the default. Tab::page_titles with
  // the filter "page_titles.missing" gives "Titles: page_titles.missing".
  switch (item.index()) {
    case 0: {
      const TabExport& tab = std::get<0>(item);
      std::string title(tab_label(tab.tab));
      if (tab.filter) title += ": " + *tab.filter;
      return title;
    }
    case 1: return std::string(bulk_export_label(std::get<1>(item).id));
    default: return std::string(report_label(std::get<2>(item).id));
  }
}

Result<void, std::string> check_export_spec_writable(const ExportSpec& spec) {
  if (!valid_utf8(spec.dir)) return fail(std::string(kInvalidUtf8Path));
  return {};
}

Result<std::string, std::string> write_export_spec_json(const ExportSpec& spec, json::Form form) {
  // Comes before any serialising, so a folder that is not valid UTF-8 gives an error and no text.
  if (auto writable = check_export_spec_writable(spec); !writable) return fail(std::move(writable).error());
  return json::write_json(spec, form);
}

Result<ExportSpec, json::ReadError> read_export_spec_value(const json::Value& value) {
  return json::read_json_value<ExportSpec>(value);
}

Result<ExportPreset, json::ReadError> read_export_preset_value(const json::Value& value) {
  return json::read_json_value<ExportPreset>(value);
}

std::vector<ExportSpec> read_export_specs_value(const json::Array& elements) {
  std::vector<ExportSpec> specs;
  for (const json::Value& element : elements) {
    auto spec = read_export_spec_value(element);
    // A failed element leaves no gap, so positions in the result can differ from those in the
    // array.
    if (spec) specs.push_back(std::move(*spec));
  }
  return specs;
}

std::string render_export_file_name(std::string_view dir, std::string_view date,
                                    std::string_view time, std::string_view crawl) {
  std::string out(dir);
  // The order counts, because a value put in by one step is searched by the next. The crawl comes
  // last, so a crawl named "{date}" stays as it is.
  replace_all(out, "{date}", date);
  replace_all(out, "{time}", time);
  replace_all(out, "{crawl}", crawl);
  return out;
}

std::vector<std::string> changed_option_keys(const json::Object& edited,
                                             const json::Object& reference) {
  std::vector<std::string> changed;
  for (const json::Member& m : edited) {
    // A key that `reference` lacks counts as changed; a key found only in `reference` is not
    // reported.
    const json::Value* before = reference.find(m.key);
    if (before == nullptr || !(*before == m.value)) changed.push_back(m.key);
  }
  return changed;
}

}  // namespace quarnel::core

namespace quarnel::core::json {
namespace {

// The tab payload must be an object; other shapes name the variant's kind.
struct TabPayloadCodec {
  using value_type = TabExport;
  static constexpr std::string_view expecting = "struct variant";
  static bool read(TextReader& in, TabExport& out) {
    const int c = in.peek_token();
    // Records can otherwise be read from a positional array too, so the brace is tested before
    // RecordCodec takes over.
    if (c == '{') return RecordCodec<TabExport>::read(in, out);
    if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
    return in.fail_invalid_type(expecting);
  }
  static bool read(ValueReader& in, const Value& v, TabExport& out) {
    if (!v.is_object()) return in.fail_invalid_type(v, expecting);
    return RecordCodec<TabExport>::read(in, v, out);
  }
  static void write(Writer& out, const TabExport& v) { RecordCodec<TabExport>::write(out, v); }
};

// A group's members: an element that does not read is left out, silently.
struct LenientItemsCodec {
  using value_type = std::vector<ExportItem>;
  static constexpr std::string_view expecting = "a sequence";
  static void keep_readable(const Array& items, FloatStyle style, value_type& out) {
    out.clear();
    for (const Value& item : items) {
      // A fresh reader for each element keeps its error away from the outer reader, whose own read
      // still succeeds.
      ValueReader element(style);
      ExportItem read;
      if (TaggedCodec<ExportItem>::read(element, item, read)) out.push_back(std::move(read));
    }
  }
  static bool read(TextReader& in, value_type& out) {
    const int c = in.peek_token();
    if (c != '[') {
      if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
      return in.fail_invalid_type(expecting);
    }
    Value parsed;
    // The whole array is parsed first, so broken JSON syntax still fails the read. Only
    // well-formed elements of the wrong shape are dropped.
    if (!in.read_value(parsed)) return false;
    keep_readable(parsed.as_array(), in.float_style(), out);
    return true;
  }
  static bool read(ValueReader& in, const Value& v, value_type& out) {
    if (!v.is_array()) return in.fail_invalid_type(v, expecting);
    keep_readable(v.as_array(), in.float_style(), out);
    return true;
  }
  static void write(Writer& out, const value_type& v) { SeqCodec<TaggedCodec<ExportItem>>::write(out, v); }
};

// A folder path: a string, named as such in messages.
struct PathCodec {
  using value_type = std::string;
  static constexpr std::string_view expecting = "path string";
  // Placeholders such as "{date}" are kept as written; render_export_file_name replaces them.
  static bool read(TextReader& in, std::string& out) {
    const int c = in.peek_token();
    if (c == '"') return in.read_string(out);
    if (c == kEnd) return in.fail_at_next(Syntax::eof_while_parsing_value);
    return in.fail_invalid_type(expecting);
  }
  static bool read(ValueReader& in, const Value& v, std::string& out) {
    if (!v.is_string()) return in.fail_invalid_type(v, expecting);
    out = v.as_string();
    return true;
  }
  static void write(Writer& out, const std::string& v) { out.string(v); }
};

template <class V, std::size_t I, class C = CodecFor<std::variant_alternative_t<I, V>>>
Alternative<V> newtype_shaped(std::string_view name) {
  Alternative<V> a = newtype<V, I, C>(name);
  a.shape = Alternative<V>::Shape::newtype;
  return a;
}

// Serves ExportItem and ExportKind alike, which works because TabExport is alternative 0 in both.
template <class V>
Alternative<V> tab_alternative() {
  Alternative<V> a = newtype<V, 0, TabPayloadCodec>("tab");
  a.shape = Alternative<V>::Shape::structure;
  return a;
}

}  // namespace

RecordDesc<TabExport> JsonRecord<TabExport>::describe() {
  using T = TabExport;
  return {"TabExport", {field<&T::tab>("tab"), field<&T::filter>("filter")}};
}

TaggedDesc<ExportItem> JsonTagged<ExportItem>::describe() {
  using V = ExportItem;
  return {"ExportItem",
          {tab_alternative<V>(), newtype_shaped<V, 1>("bulk"), newtype_shaped<V, 2>("report")}};
}

RecordDesc<ExportPreset> JsonRecord<ExportPreset>::describe() {
  using T = ExportPreset;
  // No field is marked defaulted on its own; the record as a whole supplies a default
  // ExportPreset, with the name "export", no items, csv and csv_bom false.
  return RecordDesc<T>("ExportPreset",
                       {
                           field<&T::name>("name"),
                           field<&T::items, LenientItemsCodec>("items"),
                           field<&T::format>("format"),
                           field<&T::csv_bom>("csv_bom"),
                       })
      .with_default_record([] { return ExportPreset{}; });
}

TaggedDesc<ExportKind> JsonTagged<ExportKind>::describe() {
  using V = ExportKind;
  // A preset holds ExportItem members, so a group can contain tabs, bulk exports and reports but
  // no sitemap, cards or further group.
  return {"ExportKind",
          {tab_alternative<V>(), newtype_shaped<V, 1>("bulk"), newtype_shaped<V, 2>("report"),
           newtype_shaped<V, 3>("sitemap"), newtype_shaped<V, 4>("preset"),
           newtype_shaped<V, 5>("cards")}};
}

RecordDesc<ExportSpec> JsonRecord<ExportSpec>::describe() {
  using T = ExportSpec;
  // A spec without format or csv_bom reads as csv and false, while kind and dir have to be there.
  // unknown_keys is not listed, since it collects the keys that are not fields.
  return {"ExportSpec",
          {
              field<&T::kind>("kind"),
              field<&T::format>("format").defaulted(),
              field<&T::dir, PathCodec>("dir"),
              field<&T::csv_bom>("csv_bom").defaulted(),
          }};
}

}  // namespace quarnel::core::json
