/*
 * Pins the source view by exact output: the re-indented text first, then the highlighted lines
 * with their byte spans. The cases share no state and feed literal markup to pretty_print_html,
 * format_tag_lines and highlight_html_lines. Several inputs are sized to land just beyond or right
 * at a limit (100 bytes a line, 40 levels, 2,000,000 bytes, 60 characters a word), so a changed
 * limit fails here and its expected text has to be worked out again.
 */
#include "parse/pretty_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::parse {
namespace {

TEST(PrettyPrint, PutsOneTagOnALine) {
  struct Case {
    std::string_view html;
    std::string_view expected;
  };
  // The script case shows how relative indentation is kept: its lines start at 8 and 12 spaces,
  // the common 8 give way to the element's 2, and the result is 2 and 6. The textarea case shows
  // that tag names match in any case yet are printed as written.
  const Case cases[] = {
      {"<ul><li>One</li><li>Two</li></ul>", "<ul>\n  <li>One</li>\n  <li>Two</li>\n</ul>"},
      {"<p>\n  Hello   world \n</p>", "<p>Hello world</p>"},
      {"<div><br><img src=x><x-y/><span>a</span></div>",
       "<div>\n  <br>\n  <img src=x>\n  <x-y/>\n  <span>a</span>\n</div>"},
      {"</p><b>x</b>", "</p>\n<b>x</b>"},  // a stray end tag stays at depth 0
      {"<script>\n        var a;\n            var b;\n</script>",
       "<script>\n  var a;\n      var b;\n</script>"},
      {"<style>\r\n  a{}\r\n\r\n  b{}\r\n</style>", "<style>\n  a{}\n\n  b{}\n</style>"},
      {"<script>var x = '</b>';", "<script>\n  var x = '</b>';"},  // no end tag
      {"<p>a < b and 1<2</p>", "<p>a < b and 1<2</p>"},
      {"<div><a href='x'", "<div>\n  <a href='x'"},  // no closing ">": text
      {"<!DOCTYPE html><!-- c --><?xml x?><p>x</p>",
       "<!DOCTYPE html>\n<!-- c -->\n<?xml x?>\n<p>x</p>"},
      {"<div><pre>\n a\n  b</pre></div>", "<div>\n  <pre>\n a\n  b</pre>\n</div>"},
      {"<TEXTAREA>x  y</textarea>", "<TEXTAREA>x  y</textarea>"},
      {"<a title=\"a > b\">x</a>", "<a title=\"a > b\">x</a>"},
      {"", ""},
      {"   \n ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pretty_print_html(c.html), c.expected) << c.html;
}

// The tag is 112 bytes long, over the 100 that fit at depth 0, so it is cut at its attributes; the
// spaces inside the quoted class value are no cutting points.
TEST(PrettyPrint, SplitsLongTagsAtTheirAttributes) {
  const std::string tag = "<div class=\"one two three\" id=main data-a=\"" + std::string(60, 'x') +
                          "\" hidden>";
  EXPECT_EQ(pretty_print_html(tag + "</div>"),
            "<div\n  class=\"one two three\"\n  id=main\n  data-a=\"" + std::string(60, 'x') +
                "\"\n  hidden>\n</div>");
  std::vector<std::string> lines;
  // Depth 1 puts the name at 2 spaces and the attribute one level deeper, at 4. The value is
  // longer than a line by itself and still stays whole.
  format_tag_lines("<img src=\"" + std::string(100, 'a') + "\"/>", 1, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"  <img", "    src=\"" + std::string(100, 'a') + "\"/>"}));
  lines.clear();
  // A comment of 209 bytes has no attributes to cut at, so it remains one line despite its length.
  format_tag_lines("<!-- " + std::string(200, 'c') + " -->", 3, lines);
  EXPECT_EQ(lines.size(), 1u);
  // A long text and an element holding it no longer fit on one line.
  const std::string text(120, 'w');
  EXPECT_EQ(pretty_print_html("<p>" + text + "</p>"), "<p>\n  " + text + "\n</p>");
}

TEST(PrettyPrint, BoundsDepthAndSize) {
  std::string html;
  // 60 open elements go past the cap of 40 levels, so the text lands at 40 * 2 = 80 spaces instead
  // of 120.
  for (int i = 0; i < 60; ++i) html += "<div>";
  html += "deep";
  const std::string out = pretty_print_html(html);
  EXPECT_NE(out.find("\n" + std::string(80, ' ') + "deep"), std::string::npos);
  // No run of 81 spaces may occur, which holds the tags as well as the text to the cap.
  EXPECT_EQ(out.find(std::string(81, ' ')), std::string::npos);

  // 2,000,003 bytes, just over the limit. Were it formatted, the long text would move to its own
  // line and the comparison would fail.
  const std::string big = "<p>" + std::string(2'000'000, 'x');
  EXPECT_EQ(pretty_print_html(big), big);
}

using Spans = std::vector<HighlightSpan>;

TEST(Highlight, MarksTagsAttributesAndComments) {
  const auto lines = highlight_html_lines("    <a href='x'>link</a>");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].indent, 4u);
  EXPECT_EQ(lines[0].text, "<a href='x'>link</a>");
  // Offsets count from the text after its 4 leading spaces are gone. The equals sign at 7 and the
  // link text from 12 to 16 belong to no span.
  EXPECT_EQ(lines[0].spans, (Spans{{0, 2, SpanKind::tag},
                                   {3, 7, SpanKind::attribute_name},
                                   {8, 11, SpanKind::attribute_value},
                                   {11, 12, SpanKind::tag},
                                   {16, 19, SpanKind::tag},
                                   {19, 20, SpanKind::tag}}));

  // Five line feeds give six lines, the last one empty. The input also puts a comment across a
  // line feed and a "<" where no tag starts.
  const auto more = highlight_html_lines(
      "<br/><input disabled value=\"a b\">\r\n<!-- one\ntwo -->x<!DOCTYPE html>\n"
      "<script>if (a<b) x='<p>';</script>\n1 < 2\n");
  ASSERT_EQ(more.size(), 6u);
  EXPECT_EQ(more[0].text, "<br/><input disabled value=\"a b\">");  // carriage return dropped
  EXPECT_EQ(more[0].spans, (Spans{{0, 3, SpanKind::tag},
                                  {3, 5, SpanKind::tag},
                                  {5, 11, SpanKind::tag},
                                  {12, 20, SpanKind::attribute_name},
                                  {21, 26, SpanKind::attribute_name},
                                  {27, 32, SpanKind::attribute_value},
                                  {32, 33, SpanKind::tag}}));
  // A comment that runs over a line feed is open across lines but gets a separate span on each,
  // with offsets that start again at 0.
  EXPECT_EQ(more[1].spans, (Spans{{0, 8, SpanKind::comment}}));
  EXPECT_EQ(more[2].spans, (Spans{{0, 7, SpanKind::comment}, {8, 23, SpanKind::tag}}));
  // Script content gets no spans.
  EXPECT_EQ(more[3].spans, (Spans{{0, 7, SpanKind::tag},
                                  {7, 8, SpanKind::tag},
                                  {25, 33, SpanKind::tag},
                                  {33, 34, SpanKind::tag}}));
  // A "<" followed by a space opens no tag, so the line stays plain.
  EXPECT_TRUE(more[4].spans.empty());
  EXPECT_EQ(more[5].text, "");

  EXPECT_EQ(highlight_html_lines("").size(), 1u);
}

TEST(Highlight, BreaksLongWordsAndMovesTheSpans) {
  const std::string word(150, 'w');
  const auto lines = highlight_html_lines("<b>" + word + "</b> short");
  ASSERT_EQ(lines.size(), 1u);
  const std::string zwsp = "\u200B";
  // The run "<b>www...</b>" (157 characters) breaks after its 60th and
  // 120th characters; the end tag's spans move with the text.
  std::string expected = "<b>" + word + "</b>";
  // The later position goes in first; inserting at 60 first would shift the place of the second
  // break.
  expected.insert(120, zwsp);
  expected.insert(60, zwsp);
  EXPECT_EQ(lines[0].text, expected + " short");
  // Both breaks lie before the end tag, and U+200B takes 3 bytes in UTF-8, so its spans move by 6:
  // 153 becomes 159.
  const std::size_t moved = 2 * zwsp.size();
  EXPECT_EQ(lines[0].spans, (Spans{{0, 2, SpanKind::tag},
                                   {2, 3, SpanKind::tag},
                                   {153 + moved, 156 + moved, SpanKind::tag},
                                   {156 + moved, 157 + moved, SpanKind::tag}}));
  // A break inside a span widens it.
  const auto inside = highlight_html_lines("<a title=\"" + std::string(70, 't') + "\">");
  // The run starts at "title", offset 3, so its one break falls at 63, inside the value. The
  // value's start stays at 9 and its end grows from 81 to 84.
  EXPECT_EQ(inside[0].spans[2], (HighlightSpan{9, 9 + 72 + zwsp.size(), SpanKind::attribute_value}));

  const auto plain = highlight_html_lines(word);
  std::string broken = word;
  broken.insert(120, zwsp);
  broken.insert(60, zwsp);
  EXPECT_EQ(plain[0].text, broken);
  // Exactly 60 characters need no break; one is added only when more of the word follows.
  EXPECT_EQ(highlight_html_lines(std::string(60, 'x'))[0].text, std::string(60, 'x'));
}

}  // namespace
}  // namespace quarnel::parse
