/*
 * Checks a link's JSON forms, its stored enum numbers and the classing of addresses. The JSON
 * tests start from one complete text and change or remove a single key, so a failure points at
 * that key. They pin exact output and exact error messages, which makes them sensitive to field
 * order and to the wording of the reader. The number and address tests call the plain functions
 * and need no JSON.
 */
#include "core/records/link.h"

#include <gtest/gtest.h>

#include "core/records/record_edits.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::expect_read_messages;
using testing::MessageCase;
using testing::read_message;
using testing::with;
using testing::without;

// Keys stand in the order the writer emits, and unset optionals are null, because one test
// compares written output with this text character for character.
constexpr std::string_view kLink =
    R"({"from":"https://a.test/","to":"https://a.test/b","kind":"hyperlink","anchor":"B",)"
    R"("alt":null,"nofollow":false,"position":"content","path_type":"path_relative",)"
    R"("target":null,"rel":null,"in_rendered_only":false})";

TEST(Link, OptionalTextsMayBeAbsentAndAreWrittenAsNull) {
  std::string text(kLink);
  // Drops the three optional keys one after another from the same copy, so the text read below
  // lacks all of them at once.
  for (const char* key : {"alt", "target", "rel"}) text = without(text, key);
  const Link link = testing::read_both<Link>(text);
  EXPECT_FALSE(link.alt || link.target || link.rel);
  // The keys that were absent come back as null: leaving a key out and writing null mean the same
  // when read, but only null is written.
  EXPECT_EQ(write_link_json(link), kLink);
  testing::expect_round_trip(link);
  std::vector<Link> links(3, link);
  // Makes the middle element differ from its neighbours, so a list that lost its order or repeated
  // one element would not compare equal.
  links[1].kind = LinkKind::redirect;
  testing::expect_round_trip(links);
  EXPECT_EQ(json::write_json(std::vector<Link>{}), "[]");
}

// An enum is accepted as a plain name or as an object with that name as its single key and null as
// its value. A whole link may also be an array, matched to fields by position: the third element
// is the kind and the eleventh is in_rendered_only.
TEST(Link, EnumForms) {
  auto image = read_link_json(with(kLink, "kind", R"({"image":null})"));
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->kind, LinkKind::image);
  auto nav = read_link_json(with(kLink, "position", R"({"nav":null})"));
  ASSERT_TRUE(nav.ok());
  EXPECT_EQ(nav->position, LinkPosition::nav);
  auto unknown = read_link_json(with(kLink, "position", R"("unknown")"));
  ASSERT_TRUE(unknown.ok());
  EXPECT_EQ(unknown->position, LinkPosition::unknown);
  auto positional = read_link_json(R"(["a","b","css","",null,false,"footer","absolute",null,null,true])");
  ASSERT_TRUE(positional.ok()) << positional.error().to_string();
  EXPECT_EQ(positional->kind, LinkKind::css);
  EXPECT_TRUE(positional->in_rendered_only);
}

TEST(Link, ReadingErrors) {
  // Names match by exact case, so "Image" is unknown. Unlike the optional texts, a bool has to be
  // present even though its member has a default value. An array has to hold all 11 elements; the
  // one here stops after rel and is refused with length 10.
  const MessageCase cases[] = {
      {without(kLink, "in_rendered_only"), "missing field `in_rendered_only`"},
      {without(kLink, "nofollow"), "missing field `nofollow`"},
      {with(kLink, "kind", R"("Image")"),
       "unknown variant `Image`, expected one of `hyperlink`, `image`, `css`, `js`, `media`, "
       "`canonical`, `next`, `prev`, `hreflang`, `amp`, `meta_refresh`, `iframe`, `mobile_alt`, "
       "`sitemap`, `redirect`"},
      {with(kLink, "kind", "0"), "expected value"},
      {with(kLink, "kind", R"({"image":null,"css":null})"), "expected value"},
      {with(kLink, "position", R"({"nav":1})"), "invalid type: integer `1`, expected unit"},
      {with(kLink, "path_type", R"("x")"),
       "unknown variant `x`, expected one of `absolute`, `root_relative`, `protocol_relative`, "
       "`path_relative`"},
      {R"(["a","b","css","",null,false,"footer","absolute",null,null])",
       "invalid length 10, expected struct Link with 11 elements"},
      {"true", "invalid type: boolean `true`, expected struct Link"},
  };
  // Read straight from text, a number or a two-key object as the kind gives just "expected value".
  expect_read_messages<Link>(cases);
  // From a parsed value the enum's other shapes get their own messages.
  testing::expect_value_errors<Link>({
      {with(kLink, "kind", "0"), "invalid type: integer `0`, expected string or map"},
      {with(kLink, "kind", R"({"image":null,"css":null})"),
       "invalid value: map, expected map with a single key"},
  });
}

TEST(Link, StoredNumbers) {
  // These numbers are what the link table holds, so reordering an enum would give existing rows
  // another meaning. Each upper bound is tried from outside: 15 kinds end at 14, 6 positions at 5
  // and 4 path types at 3.
  EXPECT_EQ(link_kind_number(LinkKind::redirect), 14);
  EXPECT_EQ(link_position_number(LinkPosition::unknown), 5);
  EXPECT_EQ(path_type_number(PathType::path_relative), 3);
  EXPECT_EQ(link_kind_from_number(14), LinkKind::redirect);
  EXPECT_EQ(link_kind_from_number(15), LinkKind::hyperlink);
  EXPECT_EQ(link_kind_from_number(-1), LinkKind::hyperlink);
  EXPECT_EQ(link_position_from_number(2), LinkPosition::content);
  EXPECT_EQ(link_position_from_number(6), LinkPosition::unknown);
  EXPECT_EQ(path_type_from_number(1), PathType::root_relative);
  EXPECT_EQ(path_type_from_number(4), PathType::path_relative);
}

TEST(Link, ClassifiesAddressesAsWritten) {
  // The spaced address shows that trimming comes before the slash tests, and the mailto one that
  // an absolute address needs no slashes, just a successful parse.
  const std::pair<std::string_view, PathType> cases[] = {
      {"//cdn.test/x.js", PathType::protocol_relative},
      {" /shop/item", PathType::root_relative},
      {"https://a.test/x", PathType::absolute},
      {"mailto:a@b.test", PathType::absolute},
      {"page.html", PathType::path_relative},
      {"../up/page.html", PathType::path_relative},
      {"", PathType::path_relative},
      {"  ", PathType::path_relative},
  };
  for (const auto& [address, type] : cases) {
    // The address is added to the failure text, since the rows share one assertion.
    EXPECT_EQ(classify_path_type(address), type) << address;
  }
}

}  // namespace
}  // namespace quarnel::core
