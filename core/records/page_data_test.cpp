/*
 * Pins how PageData travels through JSON: map order, absent and repeated keys, number limits, the
 * array form and the exact error texts. Tests that need a complete record take full_data(), the
 * JSON of the sample page, and change one part of that text with with(), without() or as_array()
 * before reading it, so a case differs from a good record just where it is tested. Others fill a
 * default PageData by hand and search the written text for a key with its value. Several
 * expectations rest on what the sample holds, so a change to the sample can reach them.
 */
#include "core/records/page_data.h"

#include <gtest/gtest.h>

#include "core/records/record_edits.h"
#include "core/records/sample_records.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::as_array;
using testing::expect_read_messages;
using testing::MessageCase;
using testing::read_message;
using testing::with;
using testing::without;

// Dereferences the sample's optional data unchecked, so the full sample must carry page data.
std::string full_data() {
  return json::write_json(*samples::full_page_record().data);
}

TEST(PageData, RoundTripKeepsMapOrder) {
  const PageData d = *samples::full_page_record().data;
  testing::expect_round_trip(d);
  testing::expect_round_trip(PageData{});
  auto back = json::read_json<PageData>(full_data());
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->og.size(), 2u);
  EXPECT_EQ(back->og.begin()->first, "og:title");
  EXPECT_EQ(back->custom_extraction.begin()->first, "sku");
}

// Leaves out eight keys at once: text written without them must still read, counts as zero and
// optionals as absent.
TEST(PageData, FieldsAddedLaterTakeDefaults) {
  std::string text = full_data();
  for (const char* key : {"custom_js", "toc_links", "tables", "lists", "article_modified",
                          "article_published", "unnamed_links", "lang"}) {
    text = without(text, key);
  }
  auto d = json::read_json<PageData>(text);
  ASSERT_TRUE(d.ok()) << d.error().to_string();
  EXPECT_TRUE(d->custom_js.empty());
  // The counts are unsigned, so one zero sum stands for three zeros.
  EXPECT_EQ(d->toc_links + d->tables + d->lists, 0u);
  EXPECT_FALSE(d->article_modified);
  EXPECT_FALSE(d->article_published);
  EXPECT_FALSE(d->unnamed_links);
  EXPECT_FALSE(d->lang);
  const std::string again = json::write_json(*d);
  // Once read, the absent fields are written back with explicit defaults. The closing brace in the
  // last pattern also pins unnamed_links as the final key.
  for (const char* key : {R"("custom_js":{})", R"("toc_links":0)", R"("lang":null)",
                          R"("unnamed_links":null})"}) {
    EXPECT_NE(again.find(key), std::string::npos) << key;
  }
}

// A repeated key inside a map is data and is merged: title a, type b, title c reads as title c,
// type b. A repeated field of the record itself is an error, as the duplicate `lang` case in
// ReadingErrors shows.
TEST(PageData, RepeatedMapKeyKeepsFirstPlaceAndLastValue) {
  auto d = json::read_json<PageData>(
      with(full_data(), "og", R"({"og:title":"a","og:type":"b","og:title":"c"})"));
  ASSERT_TRUE(d.ok()) << d.error().to_string();
  ASSERT_EQ(d->og.size(), 2u);
  EXPECT_EQ(d->og.begin()->first, "og:title");
  EXPECT_EQ(d->og.begin()->second, "c");
  EXPECT_EQ(*d->og.find("og:type"), "b");
}

// Past the small-map search the maps are indexed; order and the
// first-place, last-value rule must not change.
TEST(PageData, LargeMapsKeepOrderAndLastValue) {
  std::string og = "{";
  // Gives og:k0 to og:k199, all with value a. The line after repeats k5 and k150 and adds og:last,
  // so 203 entries in the text become 201 in the map.
  for (int i = 0; i < 200; ++i) og += "\"og:k" + std::to_string(i) + "\":\"a\",";
  og += "\"og:k5\":\"late\",\"og:k150\":\"later\",\"og:last\":\"z\"}";
  auto d = json::read_json<PageData>(with(full_data(), "og", og));
  ASSERT_TRUE(d.ok()) << d.error().to_string();
  ASSERT_EQ(d->og.size(), 201u);
  EXPECT_EQ(*d->og.find("og:k5"), "late");
  EXPECT_EQ(*d->og.find("og:k150"), "later");
  // The numbered keys stop at og:k199, so this one must be reported as not found.
  EXPECT_EQ(d->og.find("og:k200"), nullptr);
  int i = 0;
  for (const auto& [key, value] : d->og) {
    // Repeated keys must not move to the end: k5 stays sixth and k150 keeps its place, with
    // og:last alone after the numbered run. Sorted order would fail here, since og:k10 would come
    // before og:k2.
    EXPECT_EQ(key, i < 200 ? "og:k" + std::to_string(i) : std::string("og:last"));
    ++i;
  }
  PageData copy = *d;
  // Changes the copy alone; if copy and original shared entries, the two would still compare
  // equal. The loop gave k0 the value a, so putting that back makes them equal again.
  copy.og.insert_or_assign("og:k0", "changed");
  EXPECT_NE(copy, *d);
  copy.og.insert_or_assign("og:k0", "a");
  EXPECT_EQ(copy, *d);
  testing::expect_round_trip(*d);
}

TEST(PageData, LargeSimhashAndZeroUnnamedLinksSurvive) {
  PageData d;
  // The largest unsigned 64-bit value. Passing it through a double would round it to 2^64, and a
  // signed 64-bit integer cannot hold it.
  d.simhash = 18446744073709551615ull;
  // Zero is a known count and must stay apart from an absent one, which is written as null.
  d.unnamed_links = 0;
  const std::string text = json::write_json(d);
  EXPECT_NE(text.find(R"("simhash":18446744073709551615)"), std::string::npos);
  EXPECT_NE(text.find(R"("unnamed_links":0})"), std::string::npos);
  auto back = json::read_json<PageData>(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, d);
  auto null_unnamed = json::read_json<PageData>(with(text, "unnamed_links", "null"));
  ASSERT_TRUE(null_unnamed.ok());
  EXPECT_FALSE(null_unnamed->unnamed_links);
}

// The refresh's content beside its target: written only when there is one,
// so that the records of older crawls read and write as before.
TEST(PageData, RefreshContentBesideItsTarget) {
  PageData d;
  d.meta_refresh = "https://example.com/next";
  // Absent here means that the key itself is missing, unlike unnamed_links, which is written as
  // null.
  EXPECT_EQ(json::write_json(d).find("meta_refresh_content"), std::string::npos);
  d.meta_refresh_content = "5; url=/next";
  EXPECT_NE(json::write_json(d).find(R"("meta_refresh_content":"5; url=/next")"), std::string::npos);
  testing::expect_round_trip(d);
}

// The rendered document's directives beside those that stand: written only
// when they differ, so that the records of older crawls and of pages read
// as fetched read and write as before.
TEST(PageData, RenderedDirectivesBesideThoseThatStand) {
  PageData d;
  d.directives.noindex = true;
  d.directives.meta_robots = {"noindex"};
  EXPECT_EQ(json::write_json(d).find("rendered_directives"), std::string::npos);
  // emplace() makes a default Directives and fills in the text list alone; nothing derives flags
  // such as noindex from it.
  d.rendered_directives.emplace().meta_robots = {"index, follow"};
  EXPECT_NE(json::write_json(d).find(R"("rendered_directives":{"meta_robots":["index, follow"])"), std::string::npos);
  testing::expect_round_trip(d);
}

TEST(PageData, PositionalForm) {
  const std::string full = full_data();
  // The length in the message is the position of the first required field that got no value, not
  // always the number of values given. With 30 values the message says 31, because the field at
  // position 30 may take its default and the next one may not. With 34 the two agree.
  EXPECT_EQ(read_message<PageData>(as_array(full, 34)),
            "invalid length 34, expected struct PageData with 49 elements");
  EXPECT_EQ(read_message<PageData>(as_array(full, 30)),
            "invalid length 31, expected struct PageData with 49 elements");
  EXPECT_EQ(read_message<PageData>(as_array(full, 12)),
            "invalid length 12, expected struct PageData with 49 elements");
  // With 35 values the last required field is present, so the rest take their defaults.
  auto short_form = json::read_json<PageData>(as_array(full, 35));
  ASSERT_TRUE(short_form.ok()) << short_form.error().to_string();
  EXPECT_EQ(short_form->tables, 0u);
  EXPECT_FALSE(short_form->unnamed_links);
  EXPECT_EQ(short_form->elements_outside_head, samples::full_page_record().data->elements_outside_head);
  // The sample leaves the eight last (optional) fields out: 41 given, 49
  // read, a 50th is too many.
  std::string longer = as_array(full, 41);
  // Inserts before the closing bracket. The nine values bring 41 up to 50; the first eight must
  // suit the types of their fields, or reading would fail before it reached the surplus one.
  longer.insert(longer.size() - 1, ",null,[],[],[],null,null,null,null,null");
  EXPECT_EQ(read_message<PageData>(longer), "trailing characters");
}

TEST(PageData, ReadingErrors) {
  const std::string full = full_data();
  // Where two fields are missing, one is named. Structs such as Directives accept an array, so []
  // is reported as too short, while a map field such as og refuses an array as a wrong type. The
  // duplicate cases lack required fields as well, yet the repeated key is what gets reported.
  const MessageCase cases[] = {
      {without(full, "og"), "missing field `og`"},
      {without(without(full, "titles"), "text"), "missing field `titles`"},
      {without(full, "elements_outside_head"), "missing field `elements_outside_head`"},
      {with(full, "og", R"([["og:title","a"]])"), "invalid type: sequence, expected a map"},
      {with(full, "og", R"({"og:title":null})"), "invalid type: null, expected a string"},
      {with(full, "custom_search", R"({"a":"yes"})"),
       "invalid type: string \"yes\", expected a boolean"},
      {with(full, "custom_extraction", R"({"a":"x"})"),
       "invalid type: string \"x\", expected a sequence"},
      {with(full, "word_count", "-1"), "invalid value: integer `-1`, expected usize"},
      {with(full, "unnamed_links", "-3"), "invalid value: integer `-3`, expected usize"},
      {with(full, "simhash", "-1"), "invalid value: integer `-1`, expected u64"},
      {with(full, "tables", "2.0"), "invalid type: floating point `2.0`, expected usize"},
      {with(full, "structured", "null"), "invalid type: null, expected struct StructuredData"},
      {with(full, "directives", "[]"),
       "invalid length 0, expected struct Directives with 13 elements"},
      {with(full, "is_amp", "null"), "invalid type: null, expected a boolean"},
      {with(full, "links", R"([{"from":"a"}])"), "missing field `to`"},
      {with(full, "forms", R"([["a"]])"), "invalid length 1, expected struct FormInfo with 2 elements"},
      {R"({"lang":"en","lang":"de"})", "duplicate field `lang`"},
      {R"({"unnamed_links":1,"unnamed_links":1})", "duplicate field `unnamed_links`"},
  };
  expect_read_messages<PageData>(cases);

  // Inside a page record, a string under "data" names the record it expected.
  const std::string record = json::write_json(samples::minimal_page_record());
  EXPECT_EQ(read_message<PageRecord>(with(record, "data", R"("x")")),
            "invalid type: string \"x\", expected struct PageData");
  // An unknown key beside the known ones is skipped.
  auto skipped = json::read_json<PageData>(with(full, "title", R"("x")"));
  ASSERT_TRUE(skipped.ok());
  // The key is title, whereas the record's own field is titles; equality with the sample shows
  // that the value went nowhere.
  EXPECT_EQ(*skipped, *samples::full_page_record().data);
}

}  // namespace
}  // namespace quarnel::core
