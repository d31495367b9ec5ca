// The pages the parser benchmark and the rules benchmark measure: generated
// shop pages of 10 to 200 KB, plus every sixteenth HTML file of the Python
// documentation when it is installed. The same set on every run.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/records/fetch_result.h"

namespace quarnel::parse {

// Builds one page of at least `target` bytes from `rng`. Choices use the generator's raw output
// with %, not a standard distribution, whose results differ between libraries. The caller's
// generator is advanced, so the next page gets other words.
inline std::string generated_bench_page(std::mt19937& rng, std::size_t target) {
  static const char* words[] = {"garden", "chair",  "table",   "shipping", "price", "steel",
                                "oak",    "modern", "classic", "delivery", "care",  "size",
                                "colour", "return", "stock",   "review",   "the",   "and"};
  auto word = [&] { return std::string(words[rng() % std::size(words)]); };
  // 6 to 19 words, as rng() % 14 gives 0 to 13, closed by a full stop and a space.
  auto sentence = [&] {
    std::string s;
    const int n = 6 + rng() % 14;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + word();
    return s + ". ";
  };
  std::ostringstream out;
  out << "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>" << word() << " "
      << word() << " | Shop</title><meta name=description content='" << sentence()
      << "'><meta name=viewport content='width=device-width'><link rel=canonical "
         "href='https://shop.test/p/1'><link rel=stylesheet href=/s.css>"
         "<meta property=og:title content='x'><script type='application/ld+json'>"
         "{\"@context\":\"https://schema.org\",\"@type\":\"Product\",\"name\":\"x\","
         "\"offers\":{\"@type\":\"Offer\",\"price\":\"9.99\"}}</script>"
         "<script src=/app.js></script></head><body><header class=site-header><nav><ul>";
  for (int i = 0; i < 12; ++i) out << "<li><a href='/c/" << i << "'>" << word() << "</a></li>";
  out << "</ul></nav></header><main><article><h1>" << sentence() << "</h1>";
  std::size_t n = 0;
  // The head already counts towards the target, and the size is looked at only between blocks. The
  // page therefore ends up somewhat over it: by the rest of the last block and the footer.
  while (static_cast<std::size_t>(out.tellp()) < target) {
    // The six kinds of block take turns in a fixed order, so pages of all sizes have nearly the
    // same mix of headings, links, images, lists and tables.
    switch (n++ % 6) {
      case 0:
        out << "<h2>" << word() << " " << word() << "</h2>";
        break;
      case 1:
        out << "<p>" << sentence() << sentence() << "<a href='/p/" << rng() % 1000 << "'>"
            << word() << "</a> " << sentence() << "</p>";
        break;
      case 2:
        out << "<div class='card'><img src='/img/" << rng() % 500 << ".jpg' alt='" << word()
            << "' width=300 height=200 srcset='/a.jpg 1x, /b.jpg 2x'><span>" << word()
            << "</span></div>";
        break;
      case 3:
        out << "<ul>";
        for (int i = 0; i < 5; ++i) out << "<li>" << sentence() << "</li>";
        out << "</ul>";
        break;
      case 4:
        out << "<table><tr><th>" << word() << "</th><td>" << word() << "</td></tr><tr><th>"
            << word() << "</th><td>" << word() << "</td></tr></table>";
        break;
      default:
        out << "<section><p><b>" << word() << "</b> <i>" << sentence() << "</i></p></section>";
        break;
    }
  }
  out << "</article></main><footer><a href=/about>About</a><a href='https://other.test/' "
         "rel=nofollow>Partner</a></footer></body></html>";
  return out.str();
}

// Twenty generated pages, 10 to 200 KB in steps of 10, come first and the documentation files
// after them.
inline std::vector<std::string> bench_corpus() {
  std::vector<std::string> pages;
  // One generator with a fixed seed runs through all the generated pages, so an added or removed
  // draw in one page changes the text of those after it.
  std::mt19937 rng(42);
  for (std::size_t size = 10 * 1024; size <= 200 * 1024; size += 10 * 1024) {
    pages.push_back(generated_bench_page(rng, size));
  }
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code, a missing directory gives an empty loop instead of an exception, and the
  // corpus is then the generated pages alone.
  for (const auto& dir : std::filesystem::directory_iterator("/usr/share/doc", ec)) {
    const std::string name = dir.path().filename().string();
    if (!name.starts_with("python3")) continue;
    const auto html = dir.path() / "html";
    if (!std::filesystem::is_directory(html, ec)) continue;
    for (const auto& f : std::filesystem::recursive_directory_iterator(html, ec)) {
      if (f.path().extension() == ".html") files.push_back(f.path());
    }
  }
  // The step of 16 picks by position, and directory order is unspecified, so without the sort
  // other files could be picked. Of 40 files it takes those at 0, 16 and 32.
  std::sort(files.begin(), files.end());
  // Every sixteenth file keeps the run short; the set is the same each run.
  for (std::size_t i = 0; i < files.size(); i += 16) {
    std::ifstream in(files[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    pages.push_back(text.str());
  }
  return pages;
}

// Wraps a page as a finished fetch without a network. The declared charset settles the encoding in
// choose_html_encoding, so its meta search and UTF-8 check are not reached unless the page opens
// with a byte-order mark.
inline core::FetchResult bench_fetch_of(const std::string& html) {
  using core::FetchResult;
  FetchResult f;
  f.url = f.final_url = "https://shop.test/page";
  f.content_type = "text/html; charset=utf-8";
  f.body.assign(html.begin(), html.end());
  return f;
}

}  // namespace quarnel::parse
