/*
 * Pins down the JSON form of an export request and the small text helpers around it. Most tests go
 * one of two ways: text passes through read_spec into an ExportSpec whose fields are checked, or a
 * spec goes through write_export_spec_json and the text is compared or read back. Strict reading
 * of a single spec, where one bad value fails with an exact message, is set against the lenient
 * reading of preset items and schedule lists, which drop bad elements. The last tests cover
 * titles, folder text, file name rendering and the comparison of option objects.
 */
#include "core/export_options/export_spec.h"

#include <gtest/gtest.h>

#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

// Uses EXPECT because ASSERT only works in functions returning void. A spec that fails to read is
// reported together with its text, then replaced by a default ExportSpec so that the calling test
// can go on to its own checks.
ExportSpec read_spec(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  auto spec = read_export_spec_value(*value);
  EXPECT_TRUE(spec.ok()) << text << ": " << spec.error().to_string();
  return spec.ok() ? *spec : ExportSpec{};
}

// Only kind and dir are required. An absent format reads as csv and an absent csv_bom as false.
TEST(ExportSpec, ReportAndDirAloneTakeDefaultsAndWriteAllKeys) {
  const ExportSpec spec = read_spec(R"({"kind":{"report":"crawl_summary"},"dir":"out/{date}"})");
  EXPECT_EQ(spec.format, Format::csv);
  EXPECT_FALSE(spec.csv_bom);
  // Index 2 of the kind variant is Report. The tests read it by position, so reordering the
  // alternatives breaks them.
  EXPECT_EQ(std::get<2>(spec.kind).id, ReportId::crawl_summary);
  auto written = write_export_spec_json(spec);
  ASSERT_TRUE(written.ok());
  // The whole text is compared, so key order, two-space indentation and the absence of a final
  // newline all count. Defaults are written out too: format and csv_bom appear although the input
  // had neither.
  EXPECT_EQ(*written,
            "{\n  \"kind\": {\n    \"report\": \"crawl_summary\"\n  },\n  \"format\": \"csv\",\n"
            "  \"dir\": \"out/{date}\",\n  \"csv_bom\": false\n}");
}

// Covers the six kinds that the reader names in its unknown variant message. A kind added later
// needs an entry in the array here, since nothing else in the loop would notice it.
TEST(ExportSpec, EveryKindRoundTrips) {
  SitemapOptions sitemap;
  // Both 1.0 and 0.5 are exact in binary floating point, so equality after a trip through text
  // does not hang on rounding.
  sitemap.priority = std::vector<float>{1.0f, 0.5f};
  CardsExportOptions cards;
  cards.llms = true;
  cards.llms_section_limit = 50;
  // Holds one item of each sort a preset accepts, with filter and address texts filled in, so that
  // nested payloads are tested as well as the outer record.
  ExportPreset preset{"weekly",
                      {TabExport{Tab::page_titles, "page_titles.missing"},
                       BulkExport{BulkExportId::inlinks_of, "https://a.test/"},
                       Report{ReportId::crawl_path, "https://a.test/x"}},
                      Format::xlsx,
                      true};
  const ExportKind kinds[] = {TabExport{Tab::internal, std::nullopt},
                              BulkExport{BulkExportId::cookies, {}},
                              Report{ReportId::mixed_content, {}},
                              sitemap,
                              preset,
                              cards};
  for (const ExportKind& kind : kinds) {
    // Format and csv_bom both differ from their defaults (csv, false). Had the writer left either
    // out, the reader would fill in the default and the comparison below would fail.
    ExportSpec spec{kind, Format::ndjson, "exports/{crawl}", true};
    auto text = write_export_spec_json(spec);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(read_spec(*text), spec) << *text;
    testing::expect_round_trip(spec);
  }
}

// An absent filter and a null filter read as the same value, and the writer settles on one form:
// the key is present with null.
TEST(ExportSpec, TabPayloadFilterAbsentOrNull) {
  const ExportSpec a = read_spec(R"({"kind":{"tab":{"tab":"h1"}},"dir":"d"})");
  const ExportSpec b = read_spec(R"({"kind":{"tab":{"tab":"h1","filter":null}},"dir":"d"})");
  EXPECT_EQ(a, b);
  EXPECT_NE(write_export_spec_json(a)->find("\"filter\": null"), std::string::npos);
}

// A duplicate key is no error. Here dir is "a" and then "b", and format is csv and then xml, so
// the result holds "b" and xml.
TEST(ExportSpec, RepeatedKeyTakesTheLastValue) {
  const ExportSpec spec =
      read_spec(R"({"kind":{"bulk":"cookies"},"dir":"a","dir":"b","format":"csv","format":"xml"})");
  EXPECT_EQ(spec.dir, "b");
  EXPECT_EQ(spec.format, Format::xml);
}

// An array gives the fields in the order kind, format, dir, csv_bom. Format cannot be skipped when
// dir follows it, but a missing fourth element falls back to false.
TEST(ExportSpec, PositionalForm) {
  const ExportSpec three = read_spec(R"([{"bulk":"findings"},"json","d"])");
  EXPECT_EQ(three.format, Format::json);
  EXPECT_FALSE(three.csv_bom);
}

// Each pair is an input and its exact message. Keys and variant names are case-sensitive: "Kind"
// counts as an unknown key, so kind is reported missing, and "XLSX" is not a format. For short
// arrays the length reported is the index of the first missing element without a default: one
// element still gives 2, because format at index 1 is defaulted and dir at index 2 is not. For
// long arrays it is the real count, 5.
TEST(ExportSpec, ReadingErrors) {
  testing::expect_value_errors<ExportSpec>({
      {R"({"Kind":{"report":"crawl_summary"},"dir":"d"})", "missing field `kind`"},
      {R"({"kind":{"report":"crawl_summary"}})", "missing field `dir`"},
      {R"({"dir":"d"})", "missing field `kind`"},
      {R"({"kind":"report","dir":"d"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"kind":"tab","dir":"d"})", "invalid type: unit variant, expected struct variant"},
      {R"({"kind":"pdf","dir":"d"})",
       "unknown variant `pdf`, expected one of `tab`, `bulk`, `report`, `sitemap`, `preset`, "
       "`cards`"},
      {R"({"kind":{"tab":["h1"]},"dir":"d"})", "invalid type: sequence, expected struct variant"},
      {R"({"kind":{"tab":{"filter":"x"}},"dir":"d"})", "missing field `tab`"},
      {R"({"kind":5,"dir":"d"})", "invalid type: integer `5`, expected string or map"},
      {R"({"kind":{"bulk":"cookies"},"dir":null})", "invalid type: null, expected path string"},
      {R"({"kind":{"bulk":"cookies"},"dir":"d","format":"XLSX"})",
       "unknown variant `XLSX`, expected one of `csv`, `xlsx`, `json`, `ndjson`, `xml`"},
      {R"({"kind":{"bulk":"cookies"},"dir":"d","csv_bom":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"[]", "invalid length 0, expected struct ExportSpec with 4 elements"},
      {R"([{"bulk":"cookies"}])", "invalid length 2, expected struct ExportSpec with 4 elements"},
      {R"([{"bulk":"cookies"},"csv"])", "invalid length 2, expected struct ExportSpec with 4 elements"},
      {R"([{"bulk":"cookies"},"csv","d",false,1])", "invalid length 5, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct ExportSpec"},
  });
}

// An empty object and an empty array both read as the default preset, whose name is "export"
// rather than empty text.
TEST(ExportSpec, PresetDefaultsAndDroppedItems) {
  for (const char* empty : {"{}", "[]"}) {
    auto preset = read_export_preset_value(*json::parse(empty));
    ASSERT_TRUE(preset.ok());
    EXPECT_EQ(*preset, ExportPreset{});
    EXPECT_EQ(preset->name, "export");
  }
  // Six items go in and two come out. The unknown tag chart and the unknown bulk id nope are
  // dropped, and so are sitemap and cards, which are valid export kinds but not preset items. None
  // of them fails the preset.
  auto preset = read_export_preset_value(*json::parse(
      R"({"name":"g","items":[{"tab":{"tab":"h1"}},{"chart":"x"},{"report":"orphan_pages"},)"
      R"({"sitemap":{}},{"cards":{}},{"bulk":"nope"}]})"));
  ASSERT_TRUE(preset.ok()) << preset.error().to_string();
  ASSERT_EQ(preset->items.size(), 2u);
  EXPECT_EQ(preset->items[0].index(), 0u);
  // The report was third in the input but is second here, because dropped items leave no gap.
  EXPECT_EQ(std::get<2>(preset->items[1]).id, ReportId::orphan_pages);
  // The leniency covers single items only. An items value that is not a sequence, a null name or
  // too many positional elements still fails the whole preset.
  testing::expect_value_errors<ExportPreset>({
      {R"({"items":{}})", "invalid type: map, expected a sequence"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {"true", "invalid type: boolean `true`, expected struct ExportPreset"},
      {R"(["a",[],"csv",false,1])", "invalid length 5, expected fewer elements in array"},
  });
  // The positional order for a preset is name, items, format, csv_bom.
  auto positional = read_export_preset_value(*json::parse(R"(["g",[{"bulk":"cookies"}],"xml"])"));
  ASSERT_TRUE(positional.ok());
  EXPECT_EQ(positional->format, Format::xml);
  EXPECT_EQ(positional->items.size(), 1u);
}

// The second element fails because a bare "bulk" carries no payload, and the third because 7 is
// not a record. The rest of the list survives them, so one bad schedule entry does not lose the
// others.
TEST(ExportSpec, ScheduleListDropsUnreadableElements) {
  auto value = json::parse(
      R"([{"kind":{"bulk":"cookies"},"dir":"a"},{"kind":"bulk","dir":"b"},7,)"
      R"({"kind":{"report":"mixed_content"},"dir":"c"}])");
  ASSERT_TRUE(value.ok());
  const auto specs = read_export_specs_value(value->as_array());
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].dir, "a");
  // This was the fourth input element. Positions in the result therefore do not match positions in
  // the stored array.
  EXPECT_EQ(specs[1].dir, "c");
}

// A filter is appended to the tab's title after a colon, and without one the title stands alone.
// The addresses given to inlinks and crawl path do not show up in their titles.
TEST(ExportSpec, Titles) {
  EXPECT_EQ(export_item_title(TabExport{Tab::page_titles, "page_titles.missing"}),
            "Titles: page_titles.missing");
  EXPECT_EQ(export_item_title(TabExport{Tab::directives, std::nullopt}), "Robots rules");
  EXPECT_EQ(export_item_title(BulkExport{BulkExportId::inlinks_of, "https://a.test/"}), "Inlinks");
  EXPECT_EQ(export_item_title(Report{ReportId::crawl_path, "https://a.test/"}),
            "How this URL was found");
}

TEST(ExportSpec, FolderMustBeUtf8ToBeWritten) {
  // The byte 0xff cannot occur in UTF-8, so the folder has no JSON text form and writing returns
  // an error instead of altered text.
  ExportSpec spec{BulkExport{}, Format::csv, "out/\xff", false};
  auto written = write_export_spec_json(spec);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "path contains invalid UTF-8 characters");
  // The separate check must agree with the writer, so that a caller can refuse the spec without
  // writing it.
  EXPECT_FALSE(check_export_spec_writable(spec).ok());
  // The two bytes c3 a9 are one valid character, which shows that non-ASCII folders are accepted.
  spec.dir = "out/caf\xc3\xa9";
  EXPECT_TRUE(write_export_spec_json(spec).ok());
  // A lead byte with its continuation byte cut off.
  spec.dir = "out/\xc3";
  EXPECT_FALSE(write_export_spec_json(spec).ok());
  // These bytes have the shape of a three-byte sequence but encode U+D800, so a check of lead and
  // continuation bytes alone would let them through.
  spec.dir = "out/\xed\xa0\x80";  // a UTF-16 surrogate
  EXPECT_FALSE(write_export_spec_json(spec).ok());
}

// A placeholder is replaced wherever it occurs, so {date} is filled in twice here, and separators
// inside the template are kept.
TEST(ExportSpec, RenderedFolderAndChangedOptions) {
  EXPECT_EQ(render_export_file_name("x/{date}/{time}-{crawl}/{date}", "2026-12-19", "043000", "shop"),
            "x/2026-12-19/043000-shop/2026-12-19");
  // A crawl text holding a placeholder is copied, not expanded again.
  EXPECT_EQ(render_export_file_name("{crawl}", "d", "t", "{date}"), "{date}");
  auto edited = json::parse(R"({"recursive":true,"level":3,"urls":["a"],"wait":0.5})");
  auto reference = json::parse(R"({"recursive":false,"level":3,"urls":[],"wait":0.5})");
  // Only keys whose values differ are returned: level and wait are equal on both sides and stay
  // out. An array counts as one value, so urls is listed as a whole.
  EXPECT_EQ(changed_option_keys(edited->as_object(), reference->as_object()),
            (std::vector<std::string>{"recursive", "urls"}));
}

}  // namespace
}  // namespace quarnel::core
