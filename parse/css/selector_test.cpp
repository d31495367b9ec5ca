/*
 * Parses selector text with parse_selector_list and runs the result against small HTML pages held
 * in an HtmlDocument. Matches are turned into a string of ids, so a table row is just a selector
 * and the ids it should find. Separate tests cover very deep pages on a small stack, long sibling
 * lists with and without a MatchContext, and the exact wording and position of parse errors. A
 * parsed list is checked with ok() before it is dereferenced, and the document stays alive while
 * its nodes are in use.
 */
#include "parse/css/selector.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "parse/css/gumbo_node.h"
#include "parse/css/html_document.h"

namespace quarnel::parse::css {
namespace {

// Each element of the fixture has an id; a selection is written as the ids
// it holds, space-separated, in document order.
constexpr std::string_view kPage = R"(<!DOCTYPE html>
<html id=html lang="en-GB"><head id=head><title id=title>T</title></head>
<body id=body>
<div id=d1 class="box main" data-x="Foo bar">
  <p id=p1 class=intro>One <a id=a1 href="http://example.com/x.pdf">x</a></p>
  <p id=p2 lang=fr>Two</p>
  <span id=s1></span>
  <p id=p3><!-- only a comment --></p>
  <ul id=ul><li id=li1>1</li><li id=li2>2</li><li id=li3>3</li><li id=li4>4</li><li id=li5>5</li></ul>
</div>
<section id=sec><h2 id=h2>Head</h2><my-widget id=w1 Kind=Big></my-widget><a id=a2>no href</a></section>
<form id=f>
  <fieldset id=fs disabled><legend id=lg><input id=i1></legend><input id=i2 type=checkbox checked></fieldset>
  <select id=sel><optgroup id=og disabled><option id=o1 selected>a</option></optgroup><option id=o2>b</option></select>
  <button id=b1>go</button>
</form>
<template id=tpl><p id=inside>hidden</p></template>
<svg id=svg><circle id=c1></circle></svg>
</body></html>)";

// An element without an id shows up as "?", so an unexpected match changes the string instead of
// vanishing from it.
std::string ids(const std::vector<const GumboNode*>& nodes) {
  std::string out;
  for (const GumboNode* n : nodes) {
    const GumboAttribute* id = find_attribute(n, "id");
    if (!out.empty()) out += ' ';
    out += id ? id->value : "?";
  }
  return out;
}

TEST(Selector, MatchesInDocumentOrder) {
  const HtmlDocument doc(kPage);
  // An empty `expected` means that the selector is valid but matches nothing, which is different
  // from a parse error.
  struct Case {
    std::string_view selector;
    std::string_view expected;
  };
  // Some rows rest on rules that are easy to miss. Positions start at 1, so 0n+0 matches nothing,
  // while -n+2 gives 2 and 1. An empty value for *= matches nothing. i1 is enabled although its
  // fieldset is disabled, because it sits in the fieldset's first legend; i2 beside it is
  // disabled. p1 and p3 take their language from lang="en-GB" on html.
  const Case cases[] = {
      {"p", "p1 p2 p3"},
      {"P", "p1 p2 p3"},
      {"*|p", "p1 p2 p3"},
      {"#p2", "p2"},
      {".intro, #p2", "p1 p2"},  // one pass, document order
      {"#p2, .intro", "p1 p2"},
      {".box.main", "d1"},
      {".box.other", ""},
      {"div > p", "p1 p2 p3"},
      {"body > p", ""},
      {"div p a", "a1"},
      {"html p a", "a1"},
      {"p + p", "p2"},
      {"p ~ span", "s1"},
      {"span + p", "p3"},
      {"h2 ~ a", "a2"},
      {"li:first-child", "li1"},
      {"li:last-child", "li5"},
      {"li:nth-child(2n+1)", "li1 li3 li5"},
      {"li:nth-child(odd)", "li1 li3 li5"},
      {"li:nth-child(even)", "li2 li4"},
      {"li:nth-child(-n+2)", "li1 li2"},
      {"li:nth-child(n + 4)", "li4 li5"},
      {"li:nth-child(3)", "li3"},
      {"li:nth-last-child(2)", "li4"},
      {"li:nth-child(0n+0)", ""},
      {"p:nth-of-type(2)", "p2"},
      {"div > p:last-of-type", "p3"},
      {"div > span:only-of-type", "s1"},
      {"title:only-child", "title"},
      {":root", "html"},
      {"div > :empty", "s1 p3"},
      {"[href]", "a1"},
      {"[href$='.pdf']", "a1"},
      {"[href^=http]", "a1"},
      {"[href*=example]", "a1"},
      {"[href*='']", ""},
      {"[data-x~=bar]", "d1"},
      {"[data-x~=BAR]", ""},
      {"[data-x~=BAR i]", "d1"},
      {"[data-x='foo bar' i]", "d1"},
      {"[data-x='foo bar']", ""},
      {"[lang|=en]", "html"},
      {"[lang|=fr]", "p2"},
      {"[DATA-X]", "d1"},
      {"my-widget", "w1"},
      {"MY-WIDGET[kind=Big]", "w1"},
      {"a:link", "a1"},
      {"a:any-link, a:visited", "a1"},
      {"p:lang(en)", "p1 p3"},
      {"p:lang(fr)", "p2"},
      {":checked", "i2 o1"},
      {"input:disabled", "i2"},
      {":enabled", "i1 sel o2 b1"},
      {"option:disabled, optgroup:disabled", "og o1"},
      {"p:not(.intro)", "p2 p3"},
      {"p:not(.intro, #p3)", "p2"},
      {"a:not(div a)", "a2"},
      {"li:not(:nth-child(odd))", "li2 li4"},
      {":is(h2, span)", "s1 h2"},
      {":where(section, ul) > :first-child", "li1 h2"},
      {"section :is(a, my-widget)", "w1 a2"},
      {"template", "tpl"},
      {"template p, #inside", ""},  // template contents are not in the tree
      {"svg circle", "c1"},
      {"p:hover", ""},
  };
  for (const Case& c : cases) {
    auto list = parse_selector_list(c.selector);
    // ASSERT leaves the test at once, so the list below is not dereferenced after a failed parse.
    // The error text is streamed only on failure.
    ASSERT_TRUE(list.ok()) << c.selector << ": " << list.error();
    EXPECT_EQ(ids(select_all(*list, doc.document())), c.expected) << c.selector;
    const GumboNode* first = select_first(*list, doc.document());
    // select_first must agree with the first id of the full result. With a single id, find returns
    // npos and substr keeps the whole string; with none, first is null and both sides are empty.
    EXPECT_EQ(first ? ids({first}) : "", c.expected.substr(0, c.expected.find(' ')))
        << c.selector;
  }
}

TEST(Selector, BacktracksOverMixedCombinators) {
  // "div > p span": the p must be a child of some div, not of the nearest.
  const HtmlDocument doc(
      "<div id=outer><p id=p><section id=mid><div id=inner><span id=t></span></div>"
      "</section></p></div><ul><li id=x></li><li id=y></li><li id=z></li></ul>");
  struct Case {
    std::string_view selector;
    std::string_view expected;
  };
  // For "li + li ~ li", z follows y, and y stands directly after x, so z matches. y fails: its
  // only earlier sibling is x, and x has no li before it. "li ~ li + li" also leaves only z, since
  // y stands directly after x and x has no earlier sibling.
  const Case cases[] = {
      {"div > section span", "t"},
      {"div > p > section > div > span", ""},  // p cannot hold a section: the parser closes it
      {"#outer section div span", "t"},
      {"li + li ~ li", "z"},
      {"li ~ li + li", "z"},
      {"li ~ li", "y z"},
      {"ul > li:first-child ~ li", "y z"},
  };
  for (const Case& c : cases) {
    auto list = parse_selector_list(c.selector);
    ASSERT_TRUE(list.ok()) << c.selector << ": " << list.error();
    EXPECT_EQ(ids(select_all(*list, doc.document())), c.expected) << c.selector;
  }
}

// Runs `f` on a thread with a small stack, where a walk that recursed on the
// page's depth would overflow.
template <typename F>
void on_small_stack(F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 64 KiB spread over the 3,000 levels of the page below leaves about 21 bytes a level, less than
  // a call frame needs, so recursion per level cannot go unnoticed.
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // takes. The callable travels through the void pointer instead.
  auto run = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &f), 0);
  // f lives in this call's frame, so the thread must finish before the function returns. The join
  // also makes what the thread wrote visible to the caller.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Selector, DeepPagesDoNotGrowTheStack) {
  std::string html;
  constexpr int kDepth = 3000;
  for (int i = 0; i < kDepth; ++i) html += "<div>";
  html += "<p class=leaf id=leaf>x</p>";
  // The page is built and the selectors are parsed on the normal stack; only the matching runs on
  // the small one.
  const HtmlDocument doc(html);
  // Finds nothing on purpose: no element sets a language, so :lang(en) fails only after the search
  // up the ancestors, and the innermost div holds the p, so no div is empty.
  auto list = parse_selector_list("body div div > p.leaf:not(span p):lang(en), div:empty");
  ASSERT_TRUE(list.ok()) << list.error();
  // The same selector without :lang, so that it does match the leaf. :not(span p) still has to
  // look through the ancestors for a span that is not there.
  auto short_list = parse_selector_list("body div div > p.leaf:not(span p)");
  ASSERT_TRUE(short_list.ok()) << short_list.error();
  std::string found;
  std::string first;
  on_small_stack([&] {
    found = ids(select_all(*list, doc.document()));
    first = ids({select_first(*short_list, doc.document())});
  });
  EXPECT_EQ(found, "");
  EXPECT_EQ(first, "leaf");
}

TEST(Selector, CountsPositionsOncePerParent) {
  // 40,000 siblings: with the context each positional test is a look-up.
  std::string html = "<ul>";
  constexpr int kItems = 40'000;
  // Every third child is a b, starting with index 0. Index 39,999 is divisible by three, so there
  // are 13,334 b and 26,666 li, and the last child is a b.
  for (int i = 0; i < kItems; ++i) html += i % 3 == 0 ? "<b></b>" : "<li></li>";
  html += "</ul>";
  const HtmlDocument doc(html);
  // n+2 counted from the end leaves out only the last child. That is a b, so it takes nothing away
  // from the li, and half of 26,666 gives the 13,333 expected below.
  auto list = parse_selector_list("li:nth-of-type(2n+1):nth-last-child(n+2), b:last-of-type");
  ASSERT_TRUE(list.ok()) << list.error();
  const std::vector<const GumboNode*> found = select_all(*list, doc.document());
  std::size_t li = 0, b = 0;
  for (const GumboNode* n : found) (n->v.element.tag == GUMBO_TAG_LI ? li : b)++;
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(li, 13'333u);  // the odd ones of 26,666 li; the last child is a b
  // The same answers without a context, element by element.
  const GumboNode* ul = select_first(*parse_selector_list("ul"), doc.document());
  ASSERT_NE(ul, nullptr);
  // One context serves all the children checked below, so answers that draw on what earlier calls
  // stored in it are compared as well.
  MatchContext context;
  // Both ends of the list, with both kinds of element: 0, 3 and 39,999 are b, the other four are
  // li.
  for (unsigned i : {0u, 1u, 2u, 3u, 39'997u, 39'998u, 39'999u}) {
    // The markup has no white space between the items, so each child is an element and the index
    // equals the i of the loop that built it.
    const auto* child = static_cast<const GumboNode*>(ul->v.element.children.data[i]);
    EXPECT_EQ(matches(*list, child), matches(*list, child, &context)) << i;
  }
}

TEST(Selector, ReportsWhatIsWrongAndWhere) {
  struct Case {
    std::string_view selector;
    std::string_view error;
  };
  // Positions are one-based and mark where reading stopped or where the faulty part begins. In
  // "a[href=x y]" the value ends at x and the unknown flag y is character 10. In "a[x='b]" the
  // string takes in the bracket, so the error is the missing quote at the end.
  const Case cases[] = {
      {"", "invalid selector: empty selector at the end"},
      {"   ", "invalid selector: empty selector at the end"},
      {"div >", "invalid selector: expected a selector after \">\" at the end"},
      {"div, ", "invalid selector: expected a selector at the end"},
      {",p", "invalid selector: expected a selector, found \",\" at character 1"},
      {"p..x", "invalid selector: expected a class name after \".\" at character 3"},
      {"p > > a", "invalid selector: expected a selector after \">\" at character 5"},
      {"a[href", "invalid selector: expected \"]\" at the end"},
      {"a[href=]", "invalid selector: expected an attribute value at character 8"},
      {"a[href=x y]", "invalid selector: unknown attribute flag \"y\" at character 10"},
      {"a[href!=x]", "invalid selector: unexpected \"!\" in an attribute selector at character 7"},
      {"a[='x']", "invalid selector: expected an attribute name at character 3"},
      {"p:foo", "invalid selector: unknown pseudo-class \":foo\" at character 2"},
      {"p:foo(1)", "invalid selector: unknown pseudo-class \":foo()\" at character 2"},
      {"p::before", "invalid selector: pseudo-elements are not supported at character 2"},
      {"p:after", "invalid selector: pseudo-elements are not supported at character 2"},
      {"li:nth-child(x)", "invalid selector: expected an+b, \"odd\" or \"even\" at character 14"},
      {"li:nth-child(2n+)", "invalid selector: expected a number in an+b at character 17"},
      {"li:nth-child(2 n)", "invalid selector: expected \")\" at character 16"},
      {"li:nth-child", "invalid selector: expected \"(\" after \":nth-child\" at the end"},
      {"p:not()", "invalid selector: expected a selector, found \")\" at character 7"},
      {"p:not(a", "invalid selector: expected \")\" at the end"},
      {"p)", "invalid selector: unexpected \")\" at character 2"},
      {"a'b'", "invalid selector: unexpected \"'\" at character 2"},
      {"a[x='b]", "invalid selector: unterminated string at the end"},
      {"svg|circle", "invalid selector: unknown namespace prefix \"svg\" at character 1"},
      {"#", "invalid selector: expected an id after \"#\" at the end"},
      {"div /* x", "invalid selector: unterminated comment at character 5"},
  };
  for (const Case& c : cases) {
    auto list = parse_selector_list(c.selector);
    ASSERT_FALSE(list.ok()) << c.selector;
    // The whole message is compared, so any change of wording or position in the parser has to be
    // made here too.
    EXPECT_EQ(list.error(), c.error) << c.selector;
  }
  std::string nested;
  // 40 levels exceed the parser's limit of 32. The brackets are balanced, so depth is the only
  // thing that can be wrong with this text.
  for (int i = 0; i < 40; ++i) nested += ":not(";
  nested += "p";
  for (int i = 0; i < 40; ++i) nested += ")";
  auto deep = parse_selector_list(nested);
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().find("nested too deeply"), std::string::npos) << deep.error();
}

TEST(Selector, ReadsEscapesStringsAndComments) {
  const HtmlDocument doc(
      R"(<p id="a:b" class="1st">x</p><p id=q title='say "hi"'>y</p><p id="é">z</p>)");
  struct Case {
    std::string_view selector;
    std::string_view expected;
  };
  // Backslashes are doubled for C++: the second row is the selector ".\31 st", where 0x31 is "1"
  // and the space only ends the escape, giving the class "1st". "\e9" becomes the same UTF-8 bytes
  // as a literal é. With spaces around the comment, "p" and "#q" are ancestor and descendant, and
  // q lies in no p; without them both test one element.
  const Case cases[] = {
      {"#a\\:b", "a:b"},
      {".\\31 st", "a:b"},
      {"[title='say \"hi\"']", "q"},
      {"[title=\"say \\\"hi\\\"\"]", "q"},
      {"p /* any */ #q", ""},
      {"p/* any */#q", "q"},
      {"#\\e9", "é"},
      {"#é", "é"},
  };
  for (const Case& c : cases) {
    auto list = parse_selector_list(c.selector);
    ASSERT_TRUE(list.ok()) << c.selector << ": " << list.error();
    EXPECT_EQ(ids(select_all(*list, doc.document())), c.expected) << c.selector;
  }
}

}  // namespace
}  // namespace quarnel::parse::css
