/*
 * Fixes the JSON contract of SitemapOptions: what empty or partial input reads as, the exact
 * default text, the forms of the rule variants and the message for each kind of bad input. Reading
 * goes through read_value, while bad input goes to the shared expect_value_errors helper. The
 * written text is compared in full, so a new, renamed or moved field has to be changed here too.
 */
#include "core/export_options/sitemap_options.h"

#include <gtest/gtest.h>

#include "core/records/record_edits.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

// On a failed read the test is marked as failed and defaults are returned. The message shows the
// input text, which matters because several calls may sit in one test.
SitemapOptions read_value(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  auto options = read_sitemap_options_value(*value);
  EXPECT_TRUE(options.ok()) << text << ": " << options.error().to_string();
  return options.ok() ? *options : SitemapOptions{};
}

TEST(SitemapOptions, EmptyObjectAndArrayAreTheDefaults) {
  const SitemapOptions d = default_sitemap_options();
  EXPECT_EQ(read_value("{}"), d);
  EXPECT_EQ(read_value("[]"), d);
  // Unknown keys are ignored, so a misspelt option has no effect and gives no error.
  EXPECT_EQ(read_value(R"({"unknown":1})"), d);
  EXPECT_EQ(d.lastmod.index(), lastmod::kFromLastModified);
  EXPECT_EQ(d.priority.index(), rule::kNone);
  EXPECT_EQ(d.max_urls_per_file, 49999u);
  EXPECT_EQ(d.max_bytes_per_file, 52428800u);
  EXPECT_EQ(read_value(R"(["image"])").kind, SitemapKind::image);
  // Position 1 is base_url, and null fills it so that the third element can reach file_stem.
  EXPECT_EQ(read_value(R"(["xml",null,"pages"])").file_stem, "pages");
  EXPECT_FALSE(read_value(R"({"base_url":null})").base_url);
  // A variant without a payload may also be given as an object with a null value. The value is
  // fetched by index because LastMod holds std::monostate twice, and std::get by that type would
  // not compile.
  EXPECT_EQ(std::get<lastmod::kNone>(read_value(R"({"lastmod":{"none":null}})").lastmod),
            std::monostate{});
}

// Unset optionals are written as null and empty lists as [], so the stored text shows the full set
// of options.
TEST(SitemapOptions, DefaultRecordWritesAllKeys) {
  EXPECT_EQ(write_sitemap_options_json(default_sitemap_options()),
            "{\n"
            "  \"kind\": \"xml\",\n"
            "  \"base_url\": null,\n"
            "  \"file_stem\": null,\n"
            "  \"include_noindex\": false,\n"
            "  \"include_canonicalised\": false,\n"
            "  \"include_paginated\": false,\n"
            "  \"include_pdfs\": false,\n"
            "  \"include_non_200\": false,\n"
            "  \"lastmod\": \"from_last_modified\",\n"
            "  \"lastmod_datetime\": false,\n"
            "  \"priority\": \"none\",\n"
            "  \"changefreq\": \"none\",\n"
            "  \"include_images\": false,\n"
            "  \"image_cdn_domains\": [],\n"
            "  \"include_external_images\": false,\n"
            "  \"min_image_inlinks\": 0,\n"
            "  \"hreflang\": false,\n"
            "  \"include_patterns\": [],\n"
            "  \"exclude_patterns\": [],\n"
            "  \"max_urls_per_file\": 49999,\n"
            "  \"max_bytes_per_file\": 52428800,\n"
            "  \"gzip\": false\n"
            "}");
}

TEST(SitemapOptions, RulesRoundTrip) {
  // An integer is accepted where a float is wanted, but it is written back as 1.0, so the text can
  // change once even though the value does not.
  const SitemapOptions fixed = read_value(R"({"priority":{"fixed":1}})");
  EXPECT_EQ(std::get<rule::kFixed>(fixed.priority), 1.0f);
  EXPECT_NE(write_sitemap_options_json(fixed).find("\"fixed\": 1.0"), std::string::npos);
  // The two round trips use different alternatives: first priority by age with frequency by depth,
  // then a fixed priority with frequency by age.
  SitemapOptions o;
  // The index has to be named when building a LastMod, for the same reason as when reading one.
  o.lastmod = LastMod{std::in_place_index<lastmod::kCustom>, "2026-01-02"};
  o.priority = std::vector<std::pair<std::uint32_t, float>>{{7, 1.0f}, {30, 0.5f}};
  o.changefreq = std::vector<ChangeFreq>{ChangeFreq::daily, ChangeFreq::weekly};
  o.include_patterns = {"^https://a\\.test/"};
  o.base_url = "https://a.test/";
  testing::expect_round_trip(o);
  o.changefreq = std::vector<std::pair<std::uint32_t, ChangeFreq>>{{1, ChangeFreq::hourly}};
  o.priority = 0.25f;
  testing::expect_round_trip(o);
  // Each age pair is a two-element array of day count and value, so [7,"daily"] applies up to an
  // age of 7 days.
  const SitemapOptions by_age = read_value(
      R"({"changefreq":{"by_last_modified":[[7,"daily"],[30,"monthly"]]},"lastmod":{"custom":"2026-01-02T03:04:05Z"}})");
  EXPECT_EQ(std::get<rule::kByLastModified>(by_age.changefreq).size(), 2u);
  EXPECT_EQ(std::get<lastmod::kCustom>(by_age.lastmod), "2026-01-02T03:04:05Z");
}

TEST(SitemapOptions, ReadingErrors) {
  // The record has 22 fields. Inserting ",1" just before the closing bracket makes 23 elements,
  // one more than the reader takes.
  std::string too_long = testing::as_array(json::write_json(default_sitemap_options()), 22);
  too_long.insert(too_long.size() - 1, ",1");
  // Null is accepted for the optional texts but not for lists, booleans or enums. A tag that needs
  // a payload fails as a bare string, and an age pair must have exactly two elements. Negative
  // numbers are rejected rather than wrapped, and the message names the field's width: u32 for
  // min_image_inlinks, usize for max_urls_per_file.
  testing::expect_value_errors<SitemapOptions>({
      {too_long, "invalid length 23, expected fewer elements in array"},
      {R"({"include_patterns":null})", "invalid type: null, expected a sequence"},
      {R"({"priority":"fixed"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"lastmod":"custom"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"changefreq":"by_depth"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"changefreq":{"by_last_modified":[[7,"daily"],[30]]}})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"changefreq":{"fixed":"sometimes"}})",
       "unknown variant `sometimes`, expected one of `always`, `hourly`, `daily`, `weekly`, "
       "`monthly`, `yearly`, `never`"},
      {R"({"priority":{"by_last_modified":[[-1,0.5]]}})", "invalid value: integer `-1`, expected u32"},
      {R"({"min_image_inlinks":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"max_urls_per_file":-1})", "invalid value: integer `-1`, expected usize"},
      {R"({"gzip":null})", "invalid type: null, expected a boolean"},
      {R"({"kind":null})", "invalid type: null, expected string or map"},
      {R"({"kind":"sitemap"})", "unknown variant `sitemap`, expected `xml` or `image`"},
      {R"({"priority":{"fixed":"1"}})", "invalid type: string \"1\", expected f32"},
      {"3", "invalid type: integer `3`, expected struct SitemapOptions"},
  });
}

}  // namespace
}  // namespace quarnel::core
