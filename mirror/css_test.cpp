/*
 * Runs small CSS snippets through scan_css and compares the references found, as text plus import
 * flag, with the expected list in order. The helper found cuts each range out of the input, so a
 * wrong offset shows up as wrong text. A separate case pins the raw numbers.
 */
#include "mirror/css.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::mirror {
namespace {

struct Found {
  std::string text;
  bool after_import;
  friend bool operator==(const Found&, const Found&) = default;
};

// Cuts from the original input, so the text shows exactly the bytes a rewrite would replace,
// backslashes included.
std::vector<Found> found(std::string_view css) {
  std::vector<Found> out;
  for (const CssUrlRef& ref : scan_css(css)) {
    out.push_back({std::string(css.substr(ref.start, ref.end - ref.start)), ref.after_import});
  }
  return out;
}

// An empty string after @import is reported, while an empty url() is not. When a rule holds both a
// string and a url(), only the first carries the import flag.
TEST(ScanCss, FindsUrlAndImportReferences) {
  const struct {
    const char* css;
    std::vector<Found> expected;
  } kCases[] = {
      {"@import \"a.css\";", {{"a.css", true}}},
      {"@import '';", {{"", true}}},
      {"@IMPORT url(b.css) screen;", {{"b.css", true}}},
      {"@import url( \"q.css\" ) print;", {{"q.css", true}}},
      {"@charset \"utf-8\";", {}},
      {"a{background:url( 'c.png' )}", {{"c.png", false}}},
      {"a{background:url(d.png )}", {{"d.png", false}}},
      {"a{b:myurl(e.png)}", {}},
      {"a{b:x-url(e.png)}", {}},
      {"/* url(f.png) */ a{}", {}},
      {"a{content:\"url(g.png)\"}", {}},
      {"a{b:url()}", {}},
      {"a{b:url(  )}", {}},
      {"a{b:URL(h.png)}", {{"h.png", false}}},
      {"a{b:url(i.png)}c{d:url(\"j k.png\")}", {{"i.png", false}, {"j k.png", false}}},
      {"a{b:url(\"l\\\")m.png\")}", {{"l\\\")m.png", false}}},  // a backslash keeps the quote
      {"a{b:url(\"unterminated\n)}c{d:url(n.png)}", {{"unterminated", false}, {"n.png", false}}},
      {"@import url() \"o.css\";", {}},  // the empty url() clears the pending import
      {"@import x; \"p.css\"", {}},      // ';' ends the rule
      {"@import \"r.css\" url(s.png);", {{"r.css", true}, {"s.png", false}}},
      {"a{b:url(t.png", {{"t.png", false}}},
      {"a{b:url(", {}},
      {"\xC3\xA9url(u.png)", {}},  // a non-ASCII byte before is part of a name
      {"/* unterminated url(v.png)", {}},
      {"a{b:url(w\\).png)}", {{"w\\", false}}},  // no escapes outside strings
  };
  for (const auto& c : kCases) EXPECT_EQ(found(c.css), c.expected) << c.css;
}

TEST(ScanCss, RangesAreOffsetsIntoTheText) {
  const std::string css = "x{background:url(a.png)}";
  const auto refs = scan_css(css);
  ASSERT_EQ(refs.size(), 1u);
  // "x{background:" takes 13 bytes and "url(" takes 4, so the address starts at 17; a.png is 5
  // bytes long, which puts the exclusive end at 22.
  EXPECT_EQ(refs[0].start, 17u);
  EXPECT_EQ(refs[0].end, 22u);
}

}  // namespace
}  // namespace quarnel::mirror
