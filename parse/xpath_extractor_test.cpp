/*
 * These tests run whole XPath evaluations through the overload without a budget and check the
 * returned strings or the error text. One fixed page serves the value and error cases, while a
 * generated page covers an external entity and very deep nesting. Success is asserted before a
 * result is dereferenced.
 */
#include "parse/xpath_extractor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::parse {
namespace {

using Values = std::vector<std::string>;

// The bytes are UTF-8 although the meta tag names iso-8859-1, so a reader that believed the tag
// would garble the last div. The second a has no href and must give no value, yet it still counts
// in count(//a).
constexpr std::string_view kPage = R"(<html><head><title> My   page </title>
<meta charset="iso-8859-1"></head><body>
<h1>Caf&eacute; <b>ol&eacute;</b></h1>
<a href="  /one  " Data-X="1">One</a><a>none</a><a href="/two">Two</a>
<p>a<!-- not text -->b<script>var s = 1;</script></p>
<div id=x>déjà vu</div>
</body></html>)";

TEST(XPath, TurnsEachResultItemIntoAText) {
  struct Case {
    std::string_view expr;
    std::string_view attribute;
    Values expected;
  };
  const Case cases[] = {
      {"//title", "", {"My page"}},
      {"//title/text()", "", {"My page"}},
      {"//a/@href", "", {"/one", "/two"}},
      {"//a", "href", {"/one", "/two"}},
      {"//a", "data-x", {"1"}},  // the HTML reader lower-cases attribute names
      {"//a", "Data-X", {}},     // names compare exactly
      {"count(//a)", "", {"3"}},
      {"count(//a) div 2", "", {"1.5"}},
      {"string(//h1)", "", {"Café olé"}},
      {"//h1", "", {"Café olé"}},
      {"boolean(//h2)", "", {"false"}},
      {"//p", "", {"abvar s = 1;"}},  // script text counts, comments do not
      {"//p/comment()", "", {}},
      {"/", "", {}},
      {"//div[@id='x']", "", {"déjà vu"}},  // the meta charset does not re-decode
      {"//nothing", "", {}},
  };
  // An expression that selects nothing is a success with an empty list, not an error.
  for (const Case& c : cases) {
    auto got = evaluate_xpath(kPage, c.expr, c.attribute);
    ASSERT_TRUE(got.ok()) << c.expr << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.expr;
  }
}

TEST(XPath, ErrorsNameTheStage) {
  auto bad = evaluate_xpath(kPage, "//a[", "");
  ASSERT_FALSE(bad.ok());
  // rfind with position 0 tests for a prefix. The rest of the message comes from libxml2, so it is
  // not compared.
  EXPECT_EQ(bad.error().rfind("Error parsing expression: ", 0), 0u) << bad.error();

  // The syntax is valid, so this compiles; the unknown function is noticed only when the
  // expression is evaluated.
  auto unknown = evaluate_xpath(kPage, "foo(//a)", "");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().rfind("Error applying expression ", 0), 0u) << unknown.error();

  auto empty = evaluate_xpath("", "//a", "");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().rfind("parse error: ", 0), 0u) << empty.error();
}

TEST(XPath, ReadsHostileMarkupWithoutLoadingAnything) {
  // An external entity and a deep tree: nothing is fetched or expanded, and
  // the reader gives a tree all the same.
  std::string html =
      "<!DOCTYPE html [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><html><body><p>&x;</p>";
  for (int i = 0; i < 3000; ++i) html += "<div>";
  html += "<span>deep</span>";
  auto got = evaluate_xpath(html, "//p", "");
  ASSERT_TRUE(got.ok()) << got.error();
  // "root:" is how a line of the entity's target file would typically begin, so finding it would
  // mean the file had been read.
  for (const std::string& v : *got) EXPECT_EQ(v.find("root:"), std::string::npos) << v;
  auto deep = evaluate_xpath(html, "//span", "");
  ASSERT_TRUE(deep.ok()) << deep.error();
  EXPECT_EQ(*deep, Values{"deep"});
  // Gathering the body's text goes through all 3000 levels, which works because the extractor
  // follows the tree's links instead of recursing.
  auto text = evaluate_xpath(html, "//body", "");
  ASSERT_TRUE(text.ok()) << text.error();
}

}  // namespace
}  // namespace quarnel::parse
