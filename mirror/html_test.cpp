/*
 * Feeds short literal pages to the scanner, the tag filter, the link decoder and the encoding
 * choice, and compares the results with expectations written by hand. The helpers cut the reported
 * ranges out of the page again, so the scan tables expect raw source bytes, before any charset or
 * character reference is decoded. A failing table row prints its page and the loop goes on. ASSERT
 * is used where later lines index the links or dereference an optional.
 */
#include "mirror/html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::mirror {
namespace {

// A link in readable form, with its range replaced by the text it covers. The integrity and
// crossorigin ranges are not carried over, so tables built on it do not check them.
struct Found {
  std::string text;
  bool requisite;
  // True by default, so only rows about a style element's content have to spell it out.
  bool in_attribute = true;
  friend bool operator==(const Found&, const Found&) = default;
  // Lets gtest print the links of a failed comparison; the two flags appear as 0 or 1.
  friend std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.text << "," << f.requisite << "," << f.in_attribute << "}";
  }
};

// The end is exclusive, so the length is end - start. The copy does not depend on `doc` staying
// alive.
std::string slice(std::string_view doc, ByteRange r) {
  return std::string(doc.substr(r.start, r.end - r.start));
}

// Links in the order the scanner reports them, which the vector comparisons rely on. The default
// filter allows every element.
std::vector<Found> links(std::string_view doc, const TagFilter& filter = TagFilter()) {
  std::vector<Found> out;
  // The loop binds to a member of the temporary HtmlScan, which keeps the whole temporary alive
  // until the loop ends.
  for (const HtmlLinkRef& ref : scan_html(doc, filter).links) {
    out.push_back({slice(doc, ref.value), ref.requisite, ref.in_attribute});
  }
  return out;
}

// Makes requisite rows stand out in the tables; ordinary links write false.
constexpr bool kReq = true;

// Rows with a byte-order mark or an unclosed comment expect no links. "a.png,b.png" is one URL,
// since a comma without white space belongs to it, while "a.png 100w,b.png 200w" splits after the
// descriptor. An image named in both src and srcset appears twice, because each place is a range
// of its own. The &quot; row shows that the scan leaves references undecoded.
TEST(ScanHtml, LinksOfTheElementTable) {
  const struct {
    const char* html;
    std::vector<Found> expected;
  } kCases[] = {
      {"\xFF\xFE<a href=x>", {}},
      {"\xFE\xFF<a href=x>", {}},
      {"<!-- <a href=c> --><a href=d>", {{"d", false}}},
      {"<!-- <a href=c> <a href=d>", {}},
      {"<A HREF=up>", {{"up", false}}},
      {"<a href=un>quoted>", {{"un", false}}},
      {"<a href=\"q>v\">", {{"q>v", false}}},
      {"<a href='open>rest <img src=x>", {{"open>rest <img src=x>", false}}},
      {"<a href=\"\">", {}},
      {"<a href=#top>", {{"#top", false}}},
      {"<use href=#icon><use xlink:href=sprite.svg#i>", {{"sprite.svg#i", kReq}}},
      {"<a href=first href=second>", {{"first", false}}},
      {"<link rel=preconnect href=//cdn style=\"background:url(z.png)\">", {}},
      {"<link rel=\"DNS-Prefetch\" href=//cdn>", {}},
      {"<link rel=Stylesheet href=s.css>", {{"s.css", kReq}}},
      {"<link rel=\"shortcut icon\" href=f.ico>", {{"f.ico", kReq}}},
      {"<link href=next.html>", {{"next.html", false}}},
      {"<link rel=alternate href=a.xml imagesrcset=\"i1.png 1x, i2.png 2x\">",
       {{"a.xml", false}, {"i1.png", kReq}, {"i2.png", kReq}}},
      {"<script>document.write('<img src=x.png>')</script><img src=y.png>", {{"y.png", kReq}}},
      {"<title><a href=t.html></title>", {}},
      {"<textarea><a href=t.html></TEXTAREA><a href=after>", {{"after", false}}},
      {"<script src=s.js></script>", {{"s.js", kReq}}},
      {"<img src=a.png srcset=\"a.png 1x, b.png 2x\">",
       {{"a.png", kReq}, {"a.png", kReq}, {"b.png", kReq}}},
      {"<img srcset=\"a.png,b.png\">", {{"a.png,b.png", kReq}}},
      {"<img srcset=\"a.png, b.png\">", {{"a.png", kReq}, {"b.png", kReq}}},
      {"<img srcset=\"a.png 100w,b.png 200w\">", {{"a.png", kReq}, {"b.png", kReq}}},
      {"<img data-src=d.png data-lazy-src=l.png data-original=o.png data-srcset=\"s.png 2x\">",
       {{"d.png", kReq}, {"l.png", kReq}, {"o.png", kReq}, {"s.png", kReq}}},
      {"<source src=v.mp4 srcset=p.webp>", {{"v.mp4", kReq}, {"p.webp", kReq}}},
      {"<video src=v.mp4 poster=p.jpg>", {{"v.mp4", kReq}, {"p.jpg", kReq}}},
      {"<iframe src=f.html><embed src=e.swf><input src=i.png>",
       {{"f.html", kReq}, {"e.swf", kReq}, {"i.png", kReq}}},
      {"<object data=o.swf>", {{"o.swf", kReq}}},
      {"<body background=bg.png><td background=td.png>", {{"bg.png", kReq}, {"td.png", kReq}}},
      {"<form action=/post>", {{"/post", false}}},
      {"<area href=map.html>", {{"map.html", false}}},
      {"<div style=\"background:url('d.png')\">", {{"d.png", kReq}}},
      {"<p style=\"background:url(&quot;x.png&quot;)\">", {{"&quot;x.png&quot;", kReq}}},
      {"<style>a{b:url(s.png)}</style>", {{"s.png", kReq, false}}},
      {"<style>@import 'i.css';</STYLE ><a href=x>", {{"i.css", kReq, false}, {"x", false}}},
      {"<style>a{b:url(t.png)}", {{"t.png", kReq, false}}},
      {"a < b and <3 <a href=x>", {{"x", false}}},
      {"<!doctype html><?xml x?></p><a href=y>", {{"y", false}}},
      {"<a href = spaced >", {{"spaced", false}}},
      {"<a =x href=eq>", {{"eq", false}}},
      {"<img/src=slash.png>", {{"slash.png", kReq}}},
      {"<a href=unquoted/with\"quote'>", {{"unquoted/with\"quote'", false}}},
      {"<a href", {}},
      {"<a href=", {}},
      {"<a href=end", {{"end", false}}},
      {"", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(links(c.html), c.expected) << c.html;
}

// The address may follow ',' or ';', with or without "url=" and quotes. "0; u" is shorter than
// "url", so the letter itself is the address. "a.html  " keeps its spaces, as trimming is left to
// link_text. An unclosed quote takes the rest of the attribute's value, and a delay alone gives
// nothing.
TEST(ScanHtml, RefreshUrls) {
  const std::pair<const char*, std::vector<Found>> kCases[] = {
      {"<meta http-equiv=refresh content=\"5; URL=p.html\">", {{"p.html", false}}},
      {"<meta http-equiv=Refresh content=\"5;url = 'q.html'\">", {{"q.html", false}}},
      {"<meta http-equiv=refresh content=\"5,uRl=\"r.html\"\">", {}},  // the quote ends the value
      {"<meta http-equiv=refresh content=\"5\">", {}},
      {"<meta http-equiv=refresh content=\"0; /x\">", {{"/x", false}}},
      {"<meta http-equiv=refresh content=\"0; urlx.html\">", {{"x.html", false}}},
      {"<meta http-equiv=refresh content=\"0; url=\">", {}},
      {"<meta http-equiv=refresh content=\"0; ''\">", {}},
      {"<meta http-equiv=refresh content=\"0; 'unclosed.html\">", {{"unclosed.html", false}}},
      {"<meta http-equiv=refresh content=\"0; u\">", {{"u", false}}},
      {"<meta http-equiv=refresh content=\"0; a.html  \">", {{"a.html  ", false}}},
      {"<meta http-equiv=refreshx content=\"0; a.html\">", {}},
  };
  for (const auto& [html, expected] : kCases) EXPECT_EQ(links(html), expected) << html;
}

// The expected slices begin with a space because the range includes the separator before the
// attribute; cutting it out leaves a well-formed tag.
TEST(ScanHtml, IntegrityAndCrossoriginRanges) {
  const std::string doc =
      "<script src=a.js integrity=\"sha-x\" crossorigin></script>"
      "<link rel=stylesheet href=s.css crossorigin=anonymous style=\"x:url(i.png)\">"
      "<img src=i.png integrity=y>";
  const HtmlScan scan = scan_html(doc, TagFilter());
  // Four links in document order: the script's src, the stylesheet's href, the URL in that link's
  // style attribute, and the img's src.
  ASSERT_EQ(scan.links.size(), 4u);
  // Both optionals are dereferenced below, so the test has to stop here if either is empty.
  ASSERT_TRUE(scan.links[0].integrity_attr && scan.links[0].crossorigin_attr);
  EXPECT_EQ(slice(doc, *scan.links[0].integrity_attr), " integrity=\"sha-x\"");
  EXPECT_EQ(slice(doc, *scan.links[0].crossorigin_attr), " crossorigin");
  EXPECT_FALSE(scan.links[1].integrity_attr);
  // An unquoted value ends at the white space before the next attribute, and that space belongs to
  // the next one.
  EXPECT_EQ(slice(doc, *scan.links[1].crossorigin_attr), " crossorigin=anonymous");
  EXPECT_FALSE(scan.links[2].crossorigin_attr);  // the style attribute's URL
  EXPECT_FALSE(scan.links[3].integrity_attr);    // only link and script elements
}

// nullopt means the fact was not found; "" means it was found empty, and then it also shuts out a
// later one, as in the row with two charsets. A base without href does not count as found.
// "nonesuch" and a meta named googlebot leave nofollow false: "none" must be a whole item and the
// name must be robots.
TEST(ScanHtml, PageFacts) {
  const struct {
    const char* html;
    std::optional<std::string> base;
    std::optional<std::string> charset;
    bool nofollow;
  } kCases[] = {
      {"<base target=x><base href=first><base href=second>", "first", std::nullopt, false},
      {"<base href=\"\">", "", std::nullopt, false},
      {"<meta charset=\"\"><meta charset=utf-8>", std::nullopt, "", false},
      {"<meta charset=\" Shift_JIS \">", std::nullopt, "Shift_JIS", false},
      {"<meta http-equiv=Content-Type content=\"text/html; CHARSET= 'koi8-r'\">", std::nullopt,
       "koi8-r", false},
      {"<meta http-equiv=Content-Type content=\"text/html; charset=utf-8 ; x\">", std::nullopt,
       "utf-8", false},
      {"<meta http-equiv=content-type content=\"text/html\">", std::nullopt, std::nullopt, false},
      {"<meta http-equiv=content-type content=\"text/html; charset=\">", std::nullopt, "", false},
      {"<meta http-equiv=content-type content=\"charset=a\" charset=b>", std::nullopt, "b", false},
      {"<meta name=robots content=\"noindex, NoFollow\">", std::nullopt, std::nullopt, true},
      {"<meta name=ROBOTS content=none>", std::nullopt, std::nullopt, true},
      {"<meta name=robots content=\"noindex\">", std::nullopt, std::nullopt, false},
      {"<meta name=robots content=\"nonesuch\">", std::nullopt, std::nullopt, false},
      {"<meta name=robots content=\"index, none \">", std::nullopt, std::nullopt, true},
      {"<meta name=googlebot content=nofollow>", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : kCases) {
    const HtmlScan scan = scan_html(c.html, TagFilter());
    // slice runs only when a base was found, so the empty optional is never dereferenced.
    EXPECT_EQ(
        scan.base_href ? std::optional<std::string>(slice(c.html, *scan.base_href)) : std::nullopt,
        c.base)
        << c.html;
    EXPECT_EQ(scan.charset, c.charset) << c.html;
    EXPECT_EQ(scan.nofollow, c.nofollow) << c.html;
  }
}

// The page has one link from each kind of source, so the expected lists show exactly which sources
// a filter removes.
TEST(TagFilter, FollowAndIgnoreLists) {
  const std::string page =
      "<base href=/b/><meta name=robots content=nofollow><meta charset=latin1>"
      "<a href=a.html><img src=i.png><link rel=stylesheet href=s.css>"
      "<style>x{y:url(st.png)}</style><p style=\"z:url(p.png)\">";
  // The filter goes by element name: ignoring "style" drops st.png from the style element, while
  // p.png stays because it sits in the style attribute of a p.
  EXPECT_EQ(
      links(page, TagFilter::create({}, {"style"})),
      (std::vector<Found>{{"a.html", false}, {"i.png", kReq}, {"s.css", kReq}, {"p.png", kReq}}));
  // " A " is trimmed and lower-cased to "a", and the empty name is dropped, which leaves a follow
  // list of a and img.
  const TagFilter only = TagFilter::create({" A ", "img", ""}, {});
  EXPECT_EQ(links(page, only), (std::vector<Found>{{"a.html", false}, {"i.png", kReq}}));
  // Neither base nor meta is on the follow list, yet their facts are still read.
  const HtmlScan scan = scan_html(page, only);
  EXPECT_TRUE(scan.base_href);
  EXPECT_EQ(scan.charset, "latin1");
  EXPECT_TRUE(scan.nofollow);
  EXPECT_TRUE(TagFilter().allows("anything"));
  // A name on both lists is refused.
  EXPECT_FALSE(TagFilter::create({"a"}, {"a"}).allows("a"));
}

// Byte E9 is é in windows-1252 but an incomplete sequence in UTF-8, where it turns into U+FFFD.
// The same range thus gives two texts, depending on the encoding passed in.
TEST(LinkText, DecodesTrimsAndReadsEntities) {
  const std::string doc = "<a href=\" caf\xE9.html?a=1&amp;b=2 \">";
  const HtmlScan scan = scan_html(doc, TagFilter());
  ASSERT_EQ(scan.links.size(), 1u);
  EXPECT_EQ(link_text(scan.links[0], doc, core::Encoding::kWindows1252),
            "caf\xC3\xA9.html?a=1&b=2");
  EXPECT_EQ(link_text(scan.links[0], doc, core::Encoding::kUtf8), "caf\xEF\xBF\xBD.html?a=1&b=2");
  // Same range with only the flag changed: the "&amp;" now stays as written, which shows that
  // in_attribute alone decides whether references are decoded.
  HtmlLinkRef in_style = scan.links[0];
  in_style.in_attribute = false;
  EXPECT_EQ(link_text(in_style, doc, core::Encoding::kUtf8), "caf\xEF\xBF\xBD.html?a=1&amp;b=2");
}

// A trailing \xE9 makes a document invalid UTF-8, so a UTF-8 answer there must come from the
// label, mark or declaration and not from the validity check. With an unknown charset name that
// byte leads to windows-1252. The row with 4096 spaces puts its declaration just past the part
// that is searched, so the file counts as plain valid UTF-8.
TEST(ChooseEncoding, LabelBomPrescanAndFallback) {
  using E = core::Encoding;
  const struct {
    std::optional<std::string> label;
    std::string doc;
    // Decides which declaration is looked for: a meta element in HTML, an opening @charset in CSS.
    // The rows that swap the two expect the declaration to be ignored.
    FileKind kind;
    E expected;
  } kCases[] = {
      {"latin1", "x", FileKind::html, E::kWindows1252},
      {" UTF-8 ", "\xE9", FileKind::html, E::kUtf8},
      {"bogus", "\xEF\xBB\xBF\xE9", FileKind::html, E::kUtf8},
      {std::nullopt, "<meta charset=utf-16>", FileKind::html, E::kUtf8},
      {std::nullopt, "<meta charset=utf-16be>\xE9", FileKind::html, E::kUtf8},
      {std::nullopt, "<meta charset=shift_jis>", FileKind::html, E::kShiftJis},
      {std::nullopt, "<meta charset=nonsense>\xE9", FileKind::html, E::kWindows1252},
      {std::nullopt, std::string(4096, ' ') + "<meta charset=koi8-r>", FileKind::html, E::kUtf8},
      // A style sheet's own declaration opens it; a meta element is no part of CSS.
      {std::nullopt, "@charset \"koi8-r\"; a{}\xE9", FileKind::css, E::kKoi8R},
      {std::nullopt, "@charset \"utf-16le\"; a{}", FileKind::css, E::kUtf8},
      {std::nullopt, " @charset \"koi8-r\"; a{}\xE9", FileKind::css, E::kWindows1252},
      {"shift_jis", "@charset \"koi8-r\"; a{}", FileKind::css, E::kShiftJis},
      {std::nullopt, "@charset \"koi8-r\"; a{}", FileKind::html, E::kUtf8},
      {std::nullopt, "<meta charset=koi8-r>", FileKind::css, E::kUtf8},
      {"utf-16le", "x", FileKind::html, E::kUtf16Le},  // a given label is taken as it is
      // A byte-order mark comes before the response's charset, as for the crawl.
      {"iso-8859-1", "\xEF\xBB\xBF" "caf\xC3\xA9", FileKind::html, E::kUtf8},
      {"utf-8", "\xFF\xFE<\0a\0>\0", FileKind::html, E::kUtf16Le},
      {std::nullopt, "\xFE\xFF\0<\0a\0>", FileKind::css, E::kUtf16Be},
      {std::nullopt, "", FileKind::other, E::kUtf8},
  };
  for (const auto& c : kCases) {
    // No fallback is passed, so a style sheet here has no linking document to take its encoding
    // from. The message is cut to 40 bytes to keep the row with 4096 spaces readable.
    EXPECT_EQ(choose_encoding(c.label, c.doc, c.kind), c.expected) << c.doc.substr(0, 40);
  }
}

}  // namespace
}  // namespace quarnel::mirror
