/*
 * Checks the Markdown copy and the JSON-LD document of a card against exact texts, and checks that
 * the feeds agree with them on price and image URLs. Most cases build a card with make_card, pair
 * it with page data through source and read what card_markdown or card_jsonld returns. Where links
 * matter, the expected URL comes from running parse_page on the same bytes, so the copy is held to
 * what the crawl followed. Several cases change one CardSource step by step, so their later checks
 * depend on the earlier assignments and must keep their order.
 */
#include "export/cards/card_markdown.h"

#include <gtest/gtest.h>

#include "analysis/cards/page_card.h"
#include "core/cards/feed_readiness.h"
#include "core/json/json.h"
#include "export/cards/product_feeds.h"
#include "export/cards/test_cards.h"
#include "export/page_files.h"
#include "parse/parse_page.h"

namespace quarnel::exporting::cards {
namespace {

using core::CardKind;
using core::PropertyStatus;
using testing::make_card;
using testing::ready_props;
using testing::source;

TEST(CardMarkdown, YamlQuoting) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"Trail \"Pro\"\tShoe", R"("Trail \"Pro\"\tShoe")"},
      {"a\\b\r\nc", R"("a\\b\r\nc")"},
      {"bell\x07", R"("bell\u0007")"},
      {"del\x7f next\u0085", R"("del\u007f next\u0085")"},
      {"line\u2028sep", R"("line\u2028sep")"},
      {"caf\u00e9 \U0001F600 \u00a0", "\"caf\u00e9 \U0001F600 \u00a0\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(yaml_quote(c.text), c.quoted) << c.text;
}

TEST(CardMarkdown, CopyOfAPageWithoutHtml) {
  // Each property tests one way in or out of the front matter: a not_found description is left
  // out, a not_checked brand stays, and an accepted image stays even though its value is empty,
  // giving image: "".
  auto card = make_card("https://s.example/about", CardKind::page,
                        {{"title", "About \"us\""},
                         {"description", "Who", PropertyStatus::not_found},
                         {"brand", "ACME", PropertyStatus::not_checked},
                         {"image", "", PropertyStatus::accepted},
                         {"suited_for", "all", PropertyStatus::accepted}});
  // back() is suited_for, the last property listed. Its class keeps it out of the product block
  // although its status is accepted. The change has to come before source is called, because a
  // CardSource holds its card by value.
  card.properties.back().property_class = core::PropertyClass::inference;
  // No HTML is given, so the body is built from the heading and the text. The spaces around the
  // first JSON-LD block are there to show that the fence holds the trimmed block.
  const CardSource s = source(card, {.json_ld = {" {\"@type\":\"Organization\"} ", "[1]"},
                                     .text = "We make shoes.",
                                     .titles = {"About"},
                                     .h1 = {"About ACME"},
                                     .lang = "en-GB"});
  // The heading is the h1 "About ACME" and not the title "About", which shows that the h1 comes
  // first when both exist.
  EXPECT_EQ(card_markdown(s, {}, "2024-05-06"),
            "---\n"
            "url: \"https://s.example/about\"\n"
            "type: \"Page\"\n"
            "lang: \"en-GB\"\n"
            "updated: \"2024-05-06\"\n"
            "title: \"About \\\"us\\\"\"\n"
            "image: \"\"\n"
            "product:\n"
            "  brand: \"ACME\"\n"
            "---\n"
            "\n"
            "# About ACME\n"
            "\n"
            "We make shoes.\n"
            "\n```json\n{\"@type\":\"Organization\"}\n```\n"
            "\n```json\n[1]\n```\n");
}

// The card's notes travel in the front matter: an assistant reading the
// copy's price learns that the page's price is no schema.org number.
TEST(CardMarkdown, TheFrontMatterCarriesTheNotes) {
  // With price as the only property there is no title, description or image line, and the product
  // block follows the date directly. The currency sign goes while the code stays: "€19.99 EUR" is
  // written as "19.99 EUR".
  auto card = make_card("https://s.example/p", CardKind::product, {{"price", "€19.99 EUR"}});
  // The note is stored as a code, a colon and the place in the page's data. The front matter turns
  // it into a sentence that begins with that place.
  card.notes = {"price_format:json_ld[0].offers.price"};
  EXPECT_EQ(card_front_matter(card, std::nullopt, "2024-05-06"),
            "---\n"
            "url: \"https://s.example/p\"\n"
            "type: \"Product\"\n"
            "updated: \"2024-05-06\"\n"
            "product:\n"
            "  price: \"19.99 EUR\"\n"
            "notes:\n"
            "  - \"json_ld[0].offers.price is not a schema.org number (digits and a point before the decimals, no "
            "thousands separators)\"\n"
            "---\n");
}

// A page whose JSON-LD writes its price "1.299,00": the copy, the JSON-LD
// document and both feeds write one price, the number, and the copy's note
// says that the page wrote it otherwise.
TEST(CardMarkdown, OnePriceTextPerCard) {
  const analysis::cards::testing::PageSpec page{
      .url = "https://s.example/p/tent",
      .json_ld = {R"({"@context":"https://schema.org","@type":"Product","name":"Ridge Tent","description":"Two people",
                     "image":"https://s.example/tent.jpg","brand":{"@type":"Brand","name":"ACME"},
                     "offers":{"@type":"Offer","price":"1.299,00","priceCurrency":"EUR",
                               "availability":"https://schema.org/InStock"}})"},
      .text = "Ridge Tent by ACME. Two people. Now 1.299,00 € in stock.",
      .titles = {"Ridge Tent"}};
  const core::PageRecord record = analysis::cards::testing::card_page(page);
  const core::Card card = analysis::cards::build_page_card(record, {});
  // Readiness is asserted fatally, because comparing the price across the outputs only means
  // something for a card that may enter a feed.
  ASSERT_TRUE(core::card_is_feed_ready(card, false));
  // The point groups thousands and the comma starts the decimals, so 1.299,00 becomes 1299.00, and
  // the offer's currency is appended.
  EXPECT_EQ(feed_price(card, false), "1299.00 EUR");
  const std::string front = card_front_matter(card, std::nullopt, "2024-05-06");
  EXPECT_NE(front.find("  price: \"1299.00 EUR\"\n"), std::string::npos) << front;
  // The page's own spelling must be absent from the whole front matter, the note included: the
  // note names where the price stands and does not quote it.
  EXPECT_EQ(front.find("1.299,00"), std::string::npos) << front;
  EXPECT_NE(front.find("json_ld[0].offers.price is not a schema.org number"), std::string::npos) << front;
  const core::json::Value doc = card_jsonld(card);
  // In the document the price is the bare number, without the currency that the feed price and the
  // front matter carry.
  EXPECT_EQ(doc.as_object().find("offers")->as_object().find("price")->as_string(), "1299.00");
}

TEST(CardMarkdown, BodyFromTheStoredHtml) {
  const auto card = make_card("https://s.example/p", CardKind::product, {{"title", "Shoe"}});
  // Three regions tell the choices apart: nav and div#c lie outside main, and the ad paragraph
  // lies inside it. With no selectors only main is copied, so Menu is absent and Shoe is present.
  const std::string html =
      "<html><body><nav>Menu</nav><main><h1>Shoe</h1><p class=ad>Buy</p><p>Light <a href=/q>more</a></p></main>"
      "<div id=c><p>Chosen</p></div></body></html>";
  CardSource s = source(card, {.titles = {"T"}, .body = html});
  const std::string plain = card_markdown(s, {}, "2024-05-06");
  // The heading comes from the h1 in the HTML. The title "T" is used only further down, once the
  // body is cleared.
  EXPECT_NE(plain.find("# Shoe"), std::string::npos) << plain;
  EXPECT_NE(plain.find("(https://s.example/q)"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("Menu"), std::string::npos) << plain;
  // A title is a top-level line of the front matter, so a card with no other fact gets no product
  // block at all.
  EXPECT_EQ(plain.find("product:"), std::string::npos);

  core::CardsExportOptions options;
  // The second selector does not parse. It is dropped alone, and .ad beside it still removes its
  // paragraph.
  options.content_exclude = {".ad", "!!bad"};
  EXPECT_EQ(card_markdown(s, options, "d").find("Buy"), std::string::npos);
  // An include selector replaces the automatic choice of main and does not add to it: the div
  // outside main is copied and "Light" from main is gone. The exclusions set above still apply.
  options.content_include = {"#c"};
  const std::string chosen = card_markdown(s, options, "d");
  EXPECT_NE(chosen.find("Chosen"), std::string::npos) << chosen;
  EXPECT_EQ(chosen.find("Light"), std::string::npos) << chosen;

  // A page in another charset is read in it, as the crawl read it.
  const std::string latin = "<html><head><meta charset=windows-1252></head><body><main><p>Caf\xe9 cr\xe8me</p>"
                            "</main></body></html>";
  // The body is a container of bytes, so the text is assigned through iterators. The single bytes
  // E9 and E8 are é and è in windows-1252 and would not be valid UTF-8 here, so the check passes
  // only if the meta charset is honoured.
  s.page.fetch.body.assign(latin.begin(), latin.end());
  const std::string decoded = card_markdown(s, {}, "d");
  EXPECT_NE(decoded.find("Caf\u00e9 cr\u00e8me"), std::string::npos) << decoded;
  s.page.fetch.body.clear();  // no stored HTML: the heading and text
  // The source was given no text, so after "# T" and its blank line comes an empty text line,
  // which accounts for the three line feeds.
  EXPECT_NE(card_markdown(s, {}, "d").find("---\n\n# T\n\n\n"), std::string::npos);
  // The body is still empty at this point, so this shows that rendered HTML alone is enough to
  // leave the heading and text fallback.
  s.page.fetch.rendered_html = "<main><p>Rendered</p></main>";
  EXPECT_NE(card_markdown(s, {}, "d").find("Rendered"), std::string::npos);
}

// Each Markdown output writes a legacy page's links as the crawl followed
// them: a Shift_JIS page's query in Shift_JIS, not in UTF-8; the card's
// links resolved (the <base> read), the Markdown copy's as the page wrote
// them, so that read against the page they are the crawl's.
TEST(CardMarkdown, ALegacyPagesLinksAsTheCrawlFollowedThem) {
  // "/s?q=日本" and "/商品?名前=テント" in Shift_JIS.
  const std::string body =
      "<html><head><meta charset=shift_jis></head><body><main>"
      "<p><a href=\"/s?q=\x93\xFA\x96\x7B\">a</a> <a href=\"/\x8F\xA4\x95\x69?\x96\xBC\x91\x4F=\x83\x65\x83\x93\x83\x67\">b</a></p>"
      "</main></body></html>";
  const auto card = make_card("https://s.example/p/", CardKind::page, {{"title", "P"}});
  // The page URL must equal the card's and keep its final slash, since relative links are resolved
  // against it: x beneath /p/ is /p/x, beneath /p it would be /x.
  CardSource s = source(card, {.url = "https://s.example/p/", .titles = {"T"}, .body = body});
  core::CrawlConfig config;
  config.start_urls = {"https://s.example/"};
  // Parsing the same fetch result gives the links as the crawl records them, and the checks below
  // compare with these and not with addresses written by hand.
  const core::PageData crawled = parse::parse_page(s.page.fetch, config);
  ASSERT_EQ(crawled.links.size(), 2u);
  // The last byte of 日本 in Shift_JIS is 7B, the ASCII brace, which a URL query keeps unescaped.
  // The other three bytes become %93%FA%96.
  EXPECT_EQ(crawled.links[0].to, "https://s.example/s?q=%93%FA%96{");

  const std::string copy = card_markdown(s, {}, "d");
  for (const core::Link& link : crawled.links) EXPECT_NE(copy.find("](" + link.to + ")"), std::string::npos) << copy;
  const std::optional<std::string> markdown = page_markdown(s.page);
  ASSERT_TRUE(markdown);
  EXPECT_NE(markdown->find("[a](/s?q=%93%FA%96{)"), std::string::npos) << *markdown;
  const std::size_t open = markdown->find("[b](");
  ASSERT_NE(open, std::string::npos) << *markdown;
  // The four characters skipped are "[b](", and the length runs up to the next closing
  // parenthesis, which leaves only the link's destination.
  const std::string written = markdown->substr(open + 4, markdown->find(')', open) - open - 4);
  // Both sides are compared as parsed URLs, because the copy holds a relative link. The page's
  // charset applies to the query alone; a URL's path is encoded as UTF-8 whatever the page uses.
  EXPECT_EQ(core::Url::parse(written, *core::Url::parse("https://s.example/p/"))->href(), crawled.links[1].to);

  // The card reads the page's <base> as the crawl does.
  const std::string based = "<html><head><base href=\"/b/\"></head><body><main><p><a href=\"x?q=1\">x</a></p></main>"
                            "</body></html>";
  // With the base /b/ the link x?q=1 becomes /b/x?q=1. Read against the page URL alone it would be
  // /p/x?q=1.
  s.page.fetch.body.assign(based.begin(), based.end());
  EXPECT_NE(card_markdown(s, {}, "d").find("[x](https://s.example/b/x?q=1)"), std::string::npos);

  // So does the Markdown copy of a legacy page with a <base>: its link
  // resolved against that base, its query in Shift_JIS, as the crawl
  // followed it; without the base read it would name /p/x?q=... instead.
  for (const char* base : {"/sub/", "https://s.example/sub/", "sub/"}) {
    const std::string sjis = "<html><head><meta charset=shift_jis><base href=\"" + std::string(base) +
                             "\"></head><body><main><p><a href=\"x?q=\x93\xFA\x96\x7B\">j</a></p></main></body></html>";
    s.page.fetch.body.assign(sjis.begin(), sjis.end());
    const core::PageData read = parse::parse_page(s.page.fetch, config);
    ASSERT_EQ(read.links.size(), 1u) << base;
    const std::optional<std::string> copied = page_markdown(s.page);
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->find("[j](" + read.links[0].to + ")"), std::string::npos) << base << "\n" << *copied;
    // With a base on the page both copies hold the same absolute link, unlike the page without one
    // above, where page_markdown kept the link relative.
    EXPECT_NE(card_markdown(s, {}, "d").find("[j](" + read.links[0].to + ")"), std::string::npos) << base;
  }
}

// A page cut for its size is copied as far as the crawl read it, and says
// so with the cut mark, as its bulk Markdown copy does; whole pages carry
// no mark.
TEST(CardMarkdown, ACutPageEndsWithTheCutMark) {
  const auto card = make_card("https://s.example/p", CardKind::page, {{"title", "Shoe"}});
  const std::string html = "<html><body><main><p>Light walking shoe</p><p>Sold out everywhere</p></main></body></html>";
  CardSource s = source(card, {.text = "Light walking", .titles = {"T"}, .body = html});
  const std::string whole = card_markdown(s, {}, "d");
  EXPECT_EQ(whole.find(core::kExtractionCutMark), std::string::npos) << whole;
  // The cut is a byte offset into the HTML. "king" starts inside "walking", so the last word read
  // is "wal", and the second paragraph lies wholly behind the cut.
  s.page.data->size_cut_at = html.find("king");  // mid-word
  const std::string cut = card_markdown(s, {}, "d");
  EXPECT_EQ(cut.find("Sold out"), std::string::npos) << cut;
  EXPECT_NE(cut.find("Light wal"), std::string::npos) << cut;
  // The mark stands as a paragraph of its own after the broken word and is the last thing in the
  // copy.
  EXPECT_TRUE(cut.ends_with("\n\n" + std::string(core::kExtractionCutMark) + "\n")) << cut;
  // Without HTML the offset has nothing to cut, yet the page was still read only in part, so the
  // mark must also end the copy made from the heading and text.
  s.page.fetch.body.clear();  // only the heading and text it read
  const std::string bare = card_markdown(s, {}, "d");
  EXPECT_TRUE(bare.ends_with(std::string(core::kExtractionCutMark) + "\n")) << bare;
}

TEST(CardMarkdown, JsonLdDocument) {
  auto props = ready_props();
  // Erasing the brand moves each later property down by one: the price, sixth in ready_props, is
  // props[4] from here on, while the unerased copy below still has it at index 5.
  props.erase(props.begin() + 3);  // no brand
  // The comma is read as a decimal sign, giving "19.5". The missing currency shows up as an empty
  // priceCurrency, and the offer is still written.
  props[4].value = "19,5";         // no currency
  // The list is split at CR and LF and the empty pieces are dropped, so two URLs follow the main
  // image.
  props.push_back({"additional_images", "https://s.example/2.jpg\r\n\nhttps://s.example/3.jpg"});
  props.push_back({"condition", "refurbished"});
  props.push_back({"star_rating", "4.5"});
  // A verified status does not help an empty value here: the rating is written with ratingValue
  // and without a review count.
  props.push_back({"review_count", "", PropertyStatus::verified});
  props.push_back({"product_category", "Shoes"});
  const auto card = make_card("https://s.example/p", CardKind::product, props);
  ASSERT_TRUE(needs_jsonld(card));
  EXPECT_EQ(core::json::serialize(card_jsonld(card), core::json::Form::pretty),
            "{\n"
            "  \"@context\": \"https://schema.org\",\n"
            "  \"@type\": \"Product\",\n"
            "  \"name\": \"Trail Shoe\",\n"
            "  \"description\": \"Light shoe\",\n"
            "  \"category\": \"Shoes\",\n"
            "  \"image\": [\n"
            "    \"https://s.example/1.jpg\",\n"
            "    \"https://s.example/2.jpg\",\n"
            "    \"https://s.example/3.jpg\"\n"
            "  ],\n"
            "  \"offers\": {\n"
            "    \"@type\": \"Offer\",\n"
            "    \"price\": \"19.5\",\n"
            "    \"priceCurrency\": \"\",\n"
            "    \"availability\": \"https://schema.org/InStock\",\n"
            "    \"itemCondition\": \"https://schema.org/RefurbishedCondition\"\n"
            "  },\n"
            "  \"aggregateRating\": {\n"
            "    \"@type\": \"AggregateRating\",\n"
            "    \"ratingValue\": \"4.5\"\n"
            "  }\n"
            "}");

  auto unverified = ready_props();
  // An offer needs a usable price. Availability is set here and still no offers object is written.
  unverified[5].status = PropertyStatus::not_found;
  unverified[4] = {"availability", "preorder"};
  const auto doc = card_jsonld(make_card("https://s.example/p", CardKind::product, unverified));
  EXPECT_FALSE(doc.as_object().contains("offers"));
  EXPECT_EQ(doc.as_object().find("brand")->as_object().find("@type")->as_string(), "Brand");

  EXPECT_FALSE(needs_jsonld(make_card("https://s.example/p", CardKind::product, ready_props())));
  // A plain page has none of the feed fields, and the answer is still false, because the card's
  // kind is checked as well as its facts.
  EXPECT_FALSE(needs_jsonld(make_card("https://s.example/p", CardKind::page, {})));
}

// A page may write its images relative ("/tent.jpg" in its JSON-LD or its
// og:image); every output names them absolute, as read from the page.
TEST(CardMarkdown, ImagesAbsoluteInEveryOutput) {
  auto props = ready_props();
  props[2].value = "/tent.jpg";
  // Against /p/tent, img/2.jpg becomes /p/img/2.jpg, ../3.jpg becomes /3.jpg and the absolute URL
  // is left alone. The mixed line breaks include a blank line, which must not yield an image.
  props.push_back({"additional_images", "img/2.jpg\r\n\n../3.jpg\nhttps://cdn.example/4.jpg"});
  const auto card = make_card("https://s.example/p/tent", CardKind::product, props);
  const CardSources sources = {source(card)};
  const std::vector<std::string> more = {"https://s.example/p/img/2.jpg", "https://s.example/3.jpg",
                                         "https://cdn.example/4.jpg"};

  // One source makes one record, so the whole JSONL content can be parsed as a single JSON value.
  const auto record = core::json::parse(openai_feed_jsonl(sources, {}).content);
  ASSERT_TRUE(record) << record.error().message;
  EXPECT_EQ(record->as_object().find("image_url")->as_string(), "https://s.example/tent.jpg");
  std::vector<std::string> listed;
  for (const auto& v : record->as_object().find("additional_image_urls")->as_array()) listed.push_back(v.as_string());
  EXPECT_EQ(listed, more);

  const auto cells = merchant_row_cells(merchant_columns, card, "19.99 EUR");
  EXPECT_EQ(cells[4], "https://s.example/tent.jpg");

  std::vector<std::string> images;
  const core::json::Value doc = card_jsonld(card);
  for (const auto& v : doc.as_object().find("image")->as_array()) images.push_back(v.as_string());
  EXPECT_EQ(images, (std::vector<std::string>{"https://s.example/tent.jpg", more[0], more[1], more[2]}));

  const std::string copy = card_markdown(sources[0], {}, "2024-05-06");
  EXPECT_NE(copy.find("\nimage: \"https://s.example/tent.jpg\"\n"), std::string::npos) << copy;
  // The list is one YAML scalar, so its line feeds appear as a backslash and an n. The CR and the
  // blank line of the input are gone.
  EXPECT_NE(copy.find("\n  additional_images: \"" + more[0] + "\\n" + more[1] + "\\n" + more[2] + "\"\n"),
            std::string::npos)
      << copy;

  // A value that is no URL at all stays as the page wrote it.
  EXPECT_EQ(absolute_image_url("not a url", "tent.jpg"), "tent.jpg");
}

}  // namespace
}  // namespace quarnel::exporting::cards
