/*
 * These tests pin what the page-text code takes from HTML and how it measures it. Most extraction
 * tests feed a literal page to a helper that parses it and builds the visible text, then compare
 * the full text, the content, the code words or the link spans with hand-written expectations.
 * Three tests go beneath that helper, two to the parsed tree and one to the selector parser. The
 * last group skips HTML and checks word counts, sentence counts and hashes on plain strings, with
 * one expectation computed by an independent, slower reference.
 */
#include "parse/visible_text.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <string>

#include "parse/dom.h"
#include "parse/html_document.h"
#include "parse/parse_fixtures.h"

namespace quarnel::parse {
namespace {

// The parsed document lives only for this call, so the tests read the result after the tree is
// gone. With both selector lists left at their empty defaults nothing is restricted, and content
// is expected to equal full.
VisibleText text_of(std::string_view html, const std::vector<std::string>& include = {},
                    const std::vector<std::string>& exclude = {}) {
  const HtmlDocument doc = HtmlDocument::parse(html);
  return visible_text(doc.document(), parse_content_selectors(include),
                      parse_content_selectors(exclude));
}

TEST(VisibleText, JoinsTextAsAReaderSeesIt) {
  // Blocks and br give a line break, while table cells and inline elements add nothing of their
  // own: adjacent cells read "ab", and it takes white space in the markup to get "a b". Runs of
  // white space collapse to one space, no-break and em spaces included. The style cases vary
  // letter case, spacing and !important, so matching the literal text "display:none" would not be
  // enough.
  const std::pair<std::string, std::string> cases[] = {
      {"<p>a</p><p>b</p>", "a\nb"},
      {"<p>a<br>b</p>", "a\nb"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", "ab"},
      {"<table><tr><td>a</td> <td>b</td></tr></table>", "a b"},
      {"<body>  a   b  </body>", "a b"},
      {"<b>foo</b><i>bar</i>", "foobar"},
      {"<b>foo</b> <i>bar</i>", "foo bar"},
      {"<div>x<script>var s</script><style>p{}</style><noscript>n</noscript>"
       "<template>t</template><select><option>o</select><svg><text>s</text></svg>"
       "<math><mi>m</mi></math><iframe>i</iframe>y</div>",
       "xy"},
      {"<textarea>typed</textarea>", "typed"},
      {"<head><title>t</title></head><body>b</body>", "b"},
      {"<div hidden>h</div>v", "v"},
      {"<div style='DISPLAY : NONE'>h</div>v", "v"},
      {"<div style='display:none!important'>h</div>v", "v"},
      {"<div style='visibility: hidden'>h</div>v", "v"},
      {"<div style='display: block'>shown</div>", "shown"},
      {"<body hidden>all hidden</body>", ""},
      {"<h1>Title</h1>\n\n<p>One  two</p>\n<ul><li>x<li>y</ul>", "Title\nOne two\nx\ny"},
      {"<p>a\u00A0\u2003b</p>", "a b"},
  };
  for (const auto& [html, want] : cases) {
    EXPECT_EQ(text_of(html).full, want) << html;
    EXPECT_EQ(text_of(html).content, want) << html;
  }
}

// The text of code elements stays in the page text and is kept apart as
// well, so that the spelling check can tell identifiers from prose.
TEST(VisibleText, CodeElementsAreKeptApart) {
  const VisibleText text = text_of(
      "<p>Set the limit</p><pre>x = memlimit(excs)\nprint(f'caught {e}')</pre>"
      "<p>Call <code>run_all</code> or <kbd>Ctrl</kbd>; <var>nbytes</var> <tt>oldtt</tt> <samp>sampout</samp></p>"
      "<p>Prose again</p>");
  EXPECT_NE(text.full.find("memlimit"), std::string::npos);
  // What is missing matters as much as what is listed: Ctrl is absent because kbd is not treated
  // as code, and the one-letter x and e are dropped. run_all comes out as two words, split at the
  // underscore, while f'caught stays whole because an apostrophe between letters does not end a
  // word.
  EXPECT_EQ(code_words(text.code, 100),
            (std::vector<std::string>{"memlimit", "excs", "print", "f'caught", "run", "all", "nbytes", "oldtt",
                                      "sampout"}));
  // The second argument caps the number of words, and the first ones in page order are kept.
  EXPECT_EQ(code_words(text.code, 2), (std::vector<std::string>{"memlimit", "excs"}));
  EXPECT_TRUE(text_of("<p>No code here</p>").code.empty());
}

// API signatures are code too, outside any code element: the term of a
// definition list documenting a function or class, or an element of class
// "sig"; the description beside them stays prose.
TEST(VisibleText, SignaturesAreCode) {
  // The class decides, not the tag: the dt of a plain or glossary list gives no code words.
  // "highlight sig" shows that sig is found as one class among several. The dd texts must add
  // nothing to the expected lists.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"<dl class='py function'><dt>str.format(*args, **kwargs)</dt><dd>Format the string</dd></dl>",
       {"str", "format", "args", "kwargs"}},
      {"<dl class='cpp function'><dt>const char *name()</dt><dd>Its name</dd></dl>", {"const", "char", "name"}},
      {"<div class='highlight sig'>void frob(int flags)</div><p>Prose</p>", {"void", "frob", "int", "flags"}},
      {"<dl class='glossary'><dt>behaviour</dt><dd>what it does</dd></dl>", {}},
      {"<dl><dt>term</dt></dl>", {}},
  };
  for (const auto& [html, words] : cases) EXPECT_EQ(code_words(text_of(html).code, 100), words) << html;
}

TEST(VisibleText, NoscriptHoldsTextNotMarkup) {
  // Contents of noscript are raw text: no elements, even in the head.
  const HtmlDocument doc = HtmlDocument::parse(
      "<head><noscript><img src=p.gif></noscript><title>t</title></head><body>b</body>");
  const GumboNode* html = doc.root();
  // Gumbo keeps children as untyped pointers, hence the casts. The node's v is a union, so
  // v.element may be read only on element nodes and v.text only on text nodes.
  const auto* head = static_cast<const GumboNode*>(html->v.element.children.data[0]);
  ASSERT_EQ(head->v.element.tag, GUMBO_TAG_HEAD);
  // The two children are noscript and title. If noscript were parsed as markup, the HTML5 rules
  // would have the img end the head and open the body; title would then land in the body and this
  // count would be 1.
  ASSERT_EQ(head->v.element.children.length, 2u);
  const auto* noscript = static_cast<const GumboNode*>(head->v.element.children.data[0]);
  EXPECT_EQ(noscript->v.element.tag, GUMBO_TAG_NOSCRIPT);
  // Asserted rather than expected, because data[0] is read next and an empty vector has no such
  // element.
  ASSERT_EQ(noscript->v.element.children.length, 1u);
  const auto* inner = static_cast<const GumboNode*>(noscript->v.element.children.data[0]);
  EXPECT_EQ(inner->type, GUMBO_NODE_TEXT);
  EXPECT_STREQ(inner->v.text.text, "<img src=p.gif>");
}

TEST(VisibleText, NoscriptInsideScriptsAndAttributesStaysAsWritten) {
  // Four places where the word noscript appears, of which only the last is a real element. Its
  // tags are in mixed case and must still pair up. If the one in the comment or the attribute were
  // taken for a start tag, the text after it would be swallowed up to the closing tag.
  const HtmlDocument doc = HtmlDocument::parse(
      "<script>document.write('<noscript>x</noscript>')</script>"
      "<div title='<noscript>'>t</div><!-- <noscript> --><NoScript>a<b>c</NOSCRIPT>d");
  std::vector<std::string> seen;
  walk_pre_order(doc.document(), [&](const GumboNode* n) {
    if (is_text(n)) seen.emplace_back(n->v.text.text);
    // The node type is tested before v.element is touched, since the walk also visits text and
    // other nodes whose union holds something else.
    if (is_element(n) && n->v.element.tag == GUMBO_TAG_DIV) {
      seen.emplace_back(attribute(n, "title").value_or(""));
    }
    if (is_element(n) && n->v.element.tag == GUMBO_TAG_NOSCRIPT) seen.emplace_back("[noscript]");
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"document.write('<noscript>x</noscript>')",
                                            "<noscript>", "t", "[noscript]", "a<b>c", "d"}));
}

TEST(VisibleText, ContentSelectorsRestrictOnlyTheContent) {
  const std::string page =
      "<nav>Home About</nav><article><p>Real words here</p></article><footer>f</footer>";
  // Excluding nav removes its line from content, while full keeps all three lines whatever the
  // selectors say.
  VisibleText excluded = text_of(page, {}, {"nav"});
  EXPECT_EQ(excluded.content, "Real words here\nf");
  EXPECT_EQ(excluded.full, "Home About\nReal words here\nf");

  VisibleText included = text_of(page, {"article"}, {});
  EXPECT_EQ(included.content, "Real words here");

  // One string may hold a comma-separated selector list. The footer is both included and excluded
  // here, and exclusion wins.
  VisibleText both = text_of(page, {"article, footer"}, {"footer"});
  EXPECT_EQ(both.content, "Real words here");

  // An include list that matches nothing leaves the content empty; it does not fall back to the
  // whole page.
  EXPECT_EQ(text_of("<p>x</p>", {"article"}).content, "");
}

// Where each link's text stands in the content, in-page links too, without
// the spaces around it; a link that leaves no text there has no span.
TEST(VisibleText, LinkSpansMarkTheTextsOfLinks) {
  using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  const VisibleText page = text_of(
      "<h2><a href='#objects'>Coroutine Objects</a></h2>"
      "<p>Awaiting <a href='/glossary#coroutine'> coroutine </a>objects.<a href='/x'><img alt=''></a>"
      "<a name='anchor'>not a link</a></p>");
  EXPECT_EQ(page.content, "Coroutine Objects\nAwaiting coroutine objects.not a link");
  // Spans are start and end offsets, the end exclusive. "Coroutine Objects" fills 0 to 17, the
  // line break sits at 17, "Awaiting " takes 18 to 26, and the nine letters of "coroutine" run
  // from 27 to 36. The link around the image and the anchor without href add no pair.
  EXPECT_EQ(page.link_spans, (Spans{{0, 17}, {27, 36}}));
  // Only the content's links: a menu the selectors leave out has none.
  const VisibleText selected = text_of("<nav><a href='/'>Home</a></nav><p>See <a href='/a'>A</a></p>", {}, {"nav"});
  EXPECT_EQ(selected.content, "See A");
  EXPECT_EQ(selected.link_spans, (Spans{{4, 5}}));
}

TEST(VisibleText, InvalidSelectorsAreLoggedAndLeftOut) {
  testing::LogRecorder log;
  // The broken selector is dropped by itself; the valid one after it still counts.
  const ContentSelectors parsed = parse_content_selectors({"div[", "main"});
  EXPECT_EQ(parsed.size(), 1u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.lines[0].text.starts_with("invalid content selector div[: ")) << log.lines[0].text;
  EXPECT_EQ(log.lines[0].level, LogLevel::warning);
}

TEST(Counting, WordsAndSentencesFollowTheUnicodeRules) {
  // A full stop between digits and an apostrophe between letters do not split a word, but a hyphen
  // does. A segment without letters or digits, such as the lone dash, is not counted.
  const std::pair<std::string, std::uint64_t> words[] = {
      {"don't", 1}, {"3.14", 1}, {"foo-bar", 2}, {"\u2014", 0}, {"", 0}, {"Hello, World!", 2},
  };
  for (const auto& [text, n] : words) EXPECT_EQ(core::text::segment_text(text).word_count(), n) << text;
  // The stop in 2.0 ends no sentence, and a line break does even without punctuation. CR LF is one
  // break, and the trailing newline opens no empty sentence.
  const std::pair<std::string, std::uint64_t> sentences[] = {
      {"Hello world. How are you?", 2},
      {"Version 2.0 is out.", 1},
      {"...", 0},
      {"first paragraph\nsecond paragraph", 2},
      {"line one\r\nline two\n", 2},
      {"", 0},
  };
  for (const auto& [text, n] : sentences) EXPECT_EQ(core::text::segment_text(text).sentences, n) << text;
}

TEST(Hashes, MatchXxhsumAndIgnoreCaseAndPunctuation) {
  const auto content_hash_of = [](std::string_view text) {
    return text_figures(core::text::segment_text(text)).content_hash;
  };
  // printf 'hello world' | xxhsum -H2, and -H3 for the 64-bit form.
  EXPECT_EQ(content_hash_of("Hello, World!"), "df8d09e93f874900a99b8775cc15b6c7");
  EXPECT_EQ(content_hash_of("hello world"), "df8d09e93f874900a99b8775cc15b6c7");
  // Two words are too few for a three-word shingle, so the lower-cased words joined by one space
  // are hashed whole.
  EXPECT_EQ(simhash_of("Hello, World!"), 0xd447b1ea40e6988bull);
  EXPECT_EQ(simhash_of("hello world"), 0xd447b1ea40e6988bull);
  // Text without words gives an empty string, not the hash of empty input; the SimHash counterpart
  // is 0.
  EXPECT_EQ(content_hash_of(" ... "), "");
  EXPECT_EQ(simhash_of(""), 0u);
  // One shingle of three words is that shingle's hash; ΣΑΣ lower-cases
  // with a final sigma.
  EXPECT_EQ(core::text::segment_text("ΣΑΣ Big").lowered, "σας big");
  EXPECT_EQ(simhash_of("A. B, C!"), 0x4f801377e3437ecbull);  // xxhsum -H3 of "a b c"
  // Four words make two shingles, "a b c" and "b c d", so a bit survives only where both hashes
  // have it.
  EXPECT_NE(simhash_of("a b c d"), simhash_of("a b c"));
  for (const char* text : {"", "one", "Two words", "three word text", "The quick brown fox, again."}) {
    const core::text::TextSegmentation segments = core::text::segment_text(text);
    const TextFigures f = text_figures(segments);
    EXPECT_EQ(f.word_count, segments.word_count()) << text;
    EXPECT_EQ(f.simhash, simhash_of(segments)) << text;
    EXPECT_EQ(f.simhash, simhash_of(text)) << text;
  }
}

// Each bit of the SimHash is the majority of that bit over the shingles'
// XXH3-64 hashes, ties unset: long texts count hundreds of shingles, short
// ones tie often.
TEST(Hashes, SimhashBitsAreTheMajorityOfTheShingleHashes) {
  // n words give n - 2 shingles: 2, 4, 255, 598 and 998. Ties are possible only for the even
  // counts, so 257 words is the one case without them.
  for (const std::size_t n : {4u, 6u, 257u, 600u, 1000u}) {
    std::vector<std::string> words;
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      // 331 is prime and does not divide 7919, so the first 331 words are distinct (w0, w306, w281
      // and so on) and then the sequence repeats. In the two longest texts shingles therefore
      // recur, and each occurrence must vote again.
      words.push_back("w" + std::to_string(i * 7919 % 331));
      text += (i ? " " : "") + words.back();
    }
    std::array<int, 64> counters{};
    for (std::size_t i = 0; i + 2 < n; ++i) {
      const std::string shingle = words[i] + " " + words[i + 1] + " " + words[i + 2];
      const std::uint64_t h = XXH3_64bits(shingle.data(), shingle.size());
      for (int b = 0; b < 64; ++b) counters[b] += (h >> b) & 1 ? 1 : -1;
    }
    std::uint64_t expected = 0;
    for (int b = 0; b < 64; ++b) {
      // Strictly greater than zero leaves ties unset. The 1 is widened before the shift because
      // shifting an int by up to 63 would be undefined.
      if (counters[b] > 0) expected |= std::uint64_t{1} << b;
    }
    EXPECT_EQ(simhash_of(text), expected) << n << " words";
  }
}

}  // namespace
}  // namespace quarnel::parse
