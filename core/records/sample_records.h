// Sample page records shared by the record tests and the benchmark: a
// minimal one (every list empty, every optional absent), a full one (every
// field set, maps with several entries) and a typical crawled page (about 80
// links, 20 images and 3 JSON-LD blocks).
#pragma once

#include <cmath>
#include <string>

#include "core/records/page_record.h"

namespace quarnel::core::samples {

// Sets just the URLs and the resource type, and leaves `data` unset as for a page that was not
// parsed. typical_page_record builds on this, so a field added here shows up there too.
inline PageRecord minimal_page_record() {
  PageRecord r;
  r.url = "https://example.com/";
  r.resource_type = ResourceType::html;
  r.fetch.url = r.url;
  r.fetch.final_url = r.url;
  return r;
}

// Fills every member, so a codec that drops one makes a round trip compare unequal. The script,
// style and image bytes add up to 960000, which stays below the 1048576 transferred, as parts of a
// total must.
inline PerfMetrics sample_perf() {
  PerfMetrics p;
  p.lcp_ms = 1834;
  p.lcp_element = "img#hero.banner.wide";
  p.cls = 0.125;
  // Zero here is a reported value and must stay distinct from an absent timing.
  p.tbt_ms = 0;
  p.fcp_ms = 912;
  p.ttfb_ms = 120;
  p.dcl_ms = 1400;
  p.load_ms = 2210;
  p.transfer_bytes = 1048576;
  p.request_count = 42;
  p.js_bytes = 400000;
  p.css_bytes = 60000;
  p.img_bytes = 500000;
  p.throttled = true;
  return p;
}

// Initialized by position, so reordering the members of AxeViolation would change or break this
// value.
inline AxeViolation sample_violation() {
  return {"image-alt", "critical", "Images must have alternate text",
          "https://dequeuniversity.com/rules/axe/4.14/image-alt", {"wcag2a", "wcag111"}, 3};
}

// Exercises the codecs rather than imitating a real page: it carries a status of 200 and a timeout
// error at once. The values are set by hand, so those that describe each other, such as counts and
// lists, have to be kept in step when one is edited.
inline PageRecord full_page_record() {
  PageRecord r;
  r.url = "https://example.com/shop/item?id=7";
  r.depth = 3;
  r.is_internal = true;
  r.resource_type = ResourceType::html;
  FetchResult& f = r.fetch;
  f.url = "http://example.com/shop/item?id=7";
  f.final_url = r.url;
  f.status = 200;
  f.status_text = "OK";
  // Set-Cookie appears twice on purpose: repeated header names must both survive, in order, and
  // their values are the two entries of `cookies`.
  f.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Set-Cookie", "a=1"},
               {"Set-Cookie", "b=2; Secure; HttpOnly"}, {"X-Robots-Tag", "noarchive"}};
  f.request_headers = {{"User-Agent", "Quarnel test"}, {"Accept", "*/*"}};
  f.cookies = {"a=1", "b=2; Secure; HttpOnly"};
  f.content_type = "text/html; charset=utf-8";
  f.body = {60, 104, 49, 62};
  f.size_bytes = 5120;
  // The hop leads from the requested http URL to the https one in `final_url`, so the chain and
  // the two URLs agree.
  f.redirect_chain = {{"http://example.com/shop/item?id=7", 301, "https://example.com/shop/item?id=7"}};
  f.response_ms = 187;
  f.error = FetchError{FetchErrorKind::timeout, "operation timed out after 30000 ms"};
  f.rendered_html = "<html><body><h1>Item</h1></body></html>";
  f.screenshot_png = Bytes{137, 80, 78, 71};
  // The quotes and the tab need escaping in JSON. Neither line begins with kRenderFailedLine, so
  // page_render reports this record as rendered on account of its `rendered_html`.
  f.console_log = {"warning: \"deprecated\" API", "error\tline 2"};
  f.perf = sample_perf();
  f.axe_violations = {sample_violation()};
  f.script_results = {{"price", "19.99"}, {"stock", "in"}};

  PageData d;
  d.titles = {"Item 7 \u2013 Example Shop"};
  d.meta_descriptions = {"Buy item 7.", "A second description"};
  d.meta_keywords = {"item, shop"};
  d.h1 = {"Item 7"};
  d.h2 = {"Details", "Reviews"};
  d.canonicals = {"https://example.com/shop/item?id=7"};
  d.canonical_relative = true;
  // The flags below follow from these raw values: noindex and nofollow from the meta tag,
  // noarchive from the X-Robots-Tag header above.
  d.directives.meta_robots = {"noindex, nofollow"};
  d.directives.x_robots = {"noarchive"};
  d.directives.noindex = d.directives.nofollow = d.directives.noarchive = true;
  d.directives.max_snippet = "50";
  d.directives.max_image_preview = "large";
  d.directives.max_video_preview = "-1";
  d.directives.unavailable_after = "25 Jun 2030 15:00:00 PST, x";
  d.directives.outside_head = true;
  d.lang = "en-GB";
  d.charset = "utf-8";
  d.viewport = "width=device-width, initial-scale=1";
  d.word_count = 5;
  d.sentence_count = 1;
  d.text = "Caf\u00e9 item seven is great";
  // Counts characters, not bytes: the text has 24 characters but takes 25 bytes in UTF-8, where
  // the accented letter needs two. Its five words match `word_count`.
  d.body_text_len = 24;
  d.html_len = 4096;
  d.content_hash = "0123456789abcdef0123456789abcdef";
  // The largest 64-bit unsigned value. A codec that passed it through a double would lose it,
  // since doubles hold every integer exactly only up to 2^53.
  d.simhash = 18446744073709551615ull;
  Link l;
  l.from = r.url;
  l.to = "https://example.com/";
  l.kind = LinkKind::hyperlink;
  l.anchor = "Home";
  l.alt = "logo";
  l.nofollow = true;
  l.position = LinkPosition::nav;
  l.path_type = PathType::root_relative;
  l.target = "_blank";
  l.rel = "nofollow noopener";
  l.in_rendered_only = true;
  d.links = {l};
  // The first image has an empty string where the second has an absent value, so a codec that
  // confuses the two is caught.
  d.images = {{"https://example.com/a.png", "", "A", "100%", "40", {"https://example.com/a2.png"}, false},
              {"https://example.com/bg.jpg", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, true}};
  d.hreflang = {{"de-DE", "https://example.com/de/", HreflangSource::html},
                {"x-default", "https://example.com/", HreflangSource::sitemap}};
  d.og.insert_or_assign("og:title", "Item 7");
  d.og.insert_or_assign("og:type", "product");
  d.twitter.insert_or_assign("twitter:card", "summary");
  d.structured.json_ld = {"{\"@type\":\"Product\"}", "{\"@type\":"};
  d.structured.microdata_types = {"https://schema.org/Offer"};
  d.structured.rdfa_types = {"schema:Brand"};
  d.structured.types = {"Offer", "Brand", "Product"};
  d.structured.parse_errors = {"JSON-LD block 2: EOF while parsing a value at line 1 column 9"};
  d.meta_refresh = "https://example.com/next";
  d.amp_html_url = "https://example.com/amp/item";
  d.is_amp = true;
  // The second form has neither of its values, as opposed to empty ones.
  d.forms = {{"https://example.com/search", "get"}, {std::nullopt, std::nullopt}};
  d.custom_search.insert_or_assign("has price", true);
  d.custom_search.insert_or_assign("no lorem", false);
  d.custom_extraction.insert_or_assign("sku", {"SKU-7", "SKU-7b"});
  // A key with an empty list has to remain in the map.
  d.custom_extraction.insert_or_assign("empty", {});
  d.custom_js.insert_or_assign("price", "19.99");
  d.has_head = true;
  d.head_count = 1;
  d.body_count = 2;
  d.elements_outside_head = {"title", "meta[name=robots]"};
  d.toc_links = 4;
  d.tables = 1;
  d.lists = 3;
  d.article_modified = "2026-01-02T03:04:05Z";
  d.article_published = "2025-12-31T23:59:59.123+01:00";
  d.unnamed_links = 0;
  // `d` is moved from here, so anything more for the page data must be set above this line.
  r.data = std::move(d);

  r.indexability = Indexability::non_indexable;
  r.indexability_reason = std::string(indexability_reason::kNoindex);
  r.blocked_by_robots = false;
  r.inlinks = 12;
  r.unique_inlinks = 9;
  // Matches the single entry in `links`; it points to the same host, hence no external outlinks.
  r.outlinks = 1;
  r.external_outlinks = 0;
  r.link_score = 0.4375;
  r.in_sitemap = true;
  r.duplicate_of = "https://example.com/shop/item7";
  r.near_duplicate_of = "https://example.com/shop/item8";
  // Unlike 0.4375 above, which is 7/16, this has no exact binary form, so it reads back equal only
  // if enough digits are written.
  r.near_duplicate_similarity = 0.91;
  r.readability = 64.5;
  r.spelling_errors = {"recieve", "teh"};
  r.title_px = 431;
  r.desc_px = 0;
  r.axe_violations = {sample_violation()};
  r.main_keyword = "item seven";
  r.perf = sample_perf();
  return r;
}

// A typical crawled HTML page as the store keeps it.
inline PageRecord typical_page_record() {
  // Keeps the HTML resource type from the minimal record; the three example.com URLs it brings are
  // all replaced below.
  PageRecord r = minimal_page_record();
  r.url = "https://www.example-shop.com/category/garden/tools/spade-deluxe-2000";
  r.depth = 2;
  r.is_internal = true;
  FetchResult& f = r.fetch;
  f.url = f.final_url = r.url;
  f.status = 200;
  f.status_text = "OK";
  f.headers = {{"content-type", "text/html; charset=UTF-8"},
               {"cache-control", "max-age=600"},
               {"server", "nginx"},
               {"date", "Sat, 19 Dec 2026 04:30:00 GMT"},
               {"content-encoding", "gzip"},
               {"vary", "Accept-Encoding"},
               {"x-frame-options", "SAMEORIGIN"},
               {"strict-transport-security", "max-age=31536000"}};
  f.request_headers = {{"user-agent", "Mozilla/5.0 (compatible; Quarnel/0.1)"},
                       {"accept", "text/html,application/xhtml+xml"},
                       {"accept-encoding", "gzip, br"}};
  f.cookies = {"session=abc123; Path=/; HttpOnly; Secure"};
  f.content_type = "text/html; charset=UTF-8";
  f.size_bytes = 84213;
  f.response_ms = 142;
  PageData d;
  d.titles = {"Spade Deluxe 2000 \u2013 Garden Tools | Example Shop"};
  d.meta_descriptions = {"The Spade Deluxe 2000: forged steel, ash handle, lifetime warranty. "
                         "Free delivery on orders over 50 euros."};
  d.h1 = {"Spade Deluxe 2000"};
  d.h2 = {"Description", "Specifications", "Reviews", "Related products", "Delivery"};
  d.canonicals = {r.url};
  d.lang = "en";
  d.charset = "utf-8";
  d.viewport = "width=device-width, initial-scale=1";
  std::string text;
  // Each pass adds 84 ASCII bytes, so the text ends at 5040 bytes. Being pure ASCII, its size() is
  // also its character count, as `body_text_len` needs.
  for (int i = 0; i < 60; ++i) {
    text += "The spade has a forged steel blade and a smooth ash handle for comfortable digging. ";
  }
  d.text = text;
  d.word_count = 60 * 14;
  d.sentence_count = 60;
  d.body_text_len = text.size();
  d.html_len = 84213;
  d.content_hash = "9f86d081884c7d659a2feaa0c55ad015";
  d.simhash = 0xd1f3a5c7e9b20486ull;
  for (int i = 0; i < 80; ++i) {
    Link l;
    l.from = r.url;
    // Distinct targets, from product-0 to product-2923, so no two of the 80 links are the same.
    l.to = "https://www.example-shop.com/category/garden/product-" + std::to_string(i * 37);
    // Every tenth link is an image link: 8 of them against 72 hyperlinks.
    l.kind = i % 10 == 0 ? LinkKind::image : LinkKind::hyperlink;
    l.anchor = "Product number " + std::to_string(i) + " in the garden range";
    // Runs through the numeric values 0 to 4, 16 links each. Reordering the enumerators of
    // LinkPosition shifts which positions the sample covers.
    l.position = static_cast<LinkPosition>(i % 5);
    l.path_type = i % 3 == 0 ? PathType::absolute : PathType::root_relative;
    if (i % 7 == 0) l.rel = "nofollow";
    // Uses the same condition as `rel`, so flag and attribute agree on the same 12 links, from 0
    // to 77.
    l.nofollow = i % 7 == 0;
    d.links.push_back(std::move(l));
  }
  for (int i = 0; i < 20; ++i) {
    ImageRef img;
    img.src = "https://cdn.example-shop.com/images/products/" + std::to_string(1000 + i) + ".webp";
    img.alt = "Product photo " + std::to_string(i);
    img.width = "320";
    img.height = "240";
    // Built from `src`, so it must follow that assignment; the first image gets 1000.webp?w=640
    // and 1000.webp?w=1280.
    img.srcset = {img.src + "?w=640", img.src + "?w=1280"};
    d.images.push_back(std::move(img));
  }
  d.og.insert_or_assign("og:title", "Spade Deluxe 2000");
  d.og.insert_or_assign("og:type", "product");
  d.og.insert_or_assign("og:image", "https://cdn.example-shop.com/images/products/1000.webp");
  d.twitter.insert_or_assign("twitter:card", "summary_large_image");
  d.structured.json_ld = {
      R"({"@context":"https://schema.org","@type":"Product","name":"Spade Deluxe 2000","sku":"SD-2000","offers":{"@type":"Offer","price":"49.90","priceCurrency":"EUR","availability":"https://schema.org/InStock"}})",
      R"({"@context":"https://schema.org","@type":"BreadcrumbList","itemListElement":[{"@type":"ListItem","position":1,"name":"Garden","item":"https://www.example-shop.com/category/garden"},{"@type":"ListItem","position":2,"name":"Tools"}]})",
      R"({"@context":"https://schema.org","@type":"Organization","name":"Example Shop","url":"https://www.example-shop.com/","logo":"https://cdn.example-shop.com/logo.svg"})"};
  // The distinct types of the three blocks, nested ones included: ListItem occurs twice in the
  // breadcrumb but is listed once.
  d.structured.types = {"Product", "Offer", "BreadcrumbList", "ListItem", "Organization"};
  d.forms = {{"https://www.example-shop.com/search", "get"},
             {"https://www.example-shop.com/cart/add", "post"}};
  d.custom_search.insert_or_assign("price shown", true);
  d.custom_extraction.insert_or_assign("sku", {"SD-2000"});
  d.has_head = true;
  d.head_count = 1;
  d.body_count = 1;
  d.tables = 1;
  d.lists = 6;
  d.unnamed_links = 2;
  r.data = std::move(d);
  r.inlinks = 34;
  r.unique_inlinks = 21;
  // Equals the number of links made by the loop above; change both together.
  r.outlinks = 80;
  r.link_score = 0.0123456789;
  r.in_sitemap = true;
  r.readability = 71.25;
  r.title_px = 512;
  r.desc_px = 880;
  return r;
}

}  // namespace quarnel::core::samples
