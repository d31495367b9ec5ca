// parse_page against gumbo's bare parse on the same bytes, with libxml2's
// HTML parser for information: generated pages of 10 to 200 KB plus the
// HTML files of the Python documentation when installed; pages per second
// on 8 threads; the slowest adversarial document.
// Last line: "parse: <figures>, ratio <x> vs gumbo", x being parse_page's
// time over gumbo's bare parse (minimum of several repetitions each).
#include <gumbo.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/fetch_result.h"
#include "parse/parse_log.h"
#include "parse/parse_page.h"

namespace {

using Clock = std::chrono::steady_clock;
using quarnel::core::CrawlConfig;
using quarnel::core::FetchResult;

std::string generated_page(std::mt19937& rng, std::size_t target) {
  static const char* words[] = {"garden", "chair",  "table",   "shipping", "price", "steel",
                                "oak",    "modern", "classic", "delivery", "care",  "size",
                                "colour", "return", "stock",   "review",   "the",   "and"};
  auto word = [&] { return std::string(words[rng() % std::size(words)]); };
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
  while (static_cast<std::size_t>(out.tellp()) < target) {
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

std::vector<std::string> corpus() {
  std::vector<std::string> pages;
  std::mt19937 rng(42);
  for (std::size_t size = 10 * 1024; size <= 200 * 1024; size += 10 * 1024) {
    pages.push_back(generated_page(rng, size));
  }
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator("/usr/share/doc", ec)) {
    const std::string name = dir.path().filename().string();
    if (!name.starts_with("python3")) continue;
    const auto html = dir.path() / "html";
    if (!std::filesystem::is_directory(html, ec)) continue;
    for (const auto& f : std::filesystem::recursive_directory_iterator(html, ec)) {
      if (f.path().extension() == ".html") files.push_back(f.path());
    }
  }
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

FetchResult fetch_of(const std::string& html) {
  FetchResult f;
  f.url = f.final_url = "https://shop.test/page";
  f.content_type = "text/html; charset=utf-8";
  f.body.assign(html.begin(), html.end());
  return f;
}

double seconds_of(const std::function<void()>& run, int reps) {
  double best = 1e100;
  for (int r = 0; r < reps; ++r) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

int main() {
  // Warnings about cut pages are expected here.
  quarnel::parse::ScopedLogCapture quiet([](quarnel::parse::LogLevel, std::string_view) {});
  const std::vector<std::string> pages = corpus();
  std::vector<FetchResult> fetches;
  std::size_t bytes = 0;
  for (const std::string& p : pages) {
    fetches.push_back(fetch_of(p));
    bytes += p.size();
  }
  CrawlConfig config;
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("corpus: %zu pages, %.1f MB\n", pages.size(), mb);

  // The three parsers take turns in each repetition, so that drift in the
  // machine's speed touches them alike; each keeps its best time.
  double gumbo_s = 1e100, libxml_s = 1e100, parse_s = 1e100;
  std::uint64_t sink = 0;
  for (int rep = 0; rep < 5; ++rep) {
    gumbo_s = std::min(gumbo_s, seconds_of(
                                    [&] {
                                      for (const std::string& p : pages) {
                                        GumboOutput* out = gumbo_parse_with_options(
                                            &kGumboDefaultOptions, p.data(), p.size());
                                        gumbo_destroy_output(&kGumboDefaultOptions, out);
                                      }
                                    },
                                    1));
    libxml_s = std::min(libxml_s, seconds_of(
                                      [&] {
                                        for (const std::string& p : pages) {
                                          htmlDocPtr doc = htmlReadMemory(
                                              p.data(), static_cast<int>(p.size()), nullptr,
                                              "UTF-8",
                                              HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                                  HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
                                          xmlFreeDoc(doc);
                                        }
                                      },
                                      1));
    parse_s = std::min(parse_s, seconds_of(
                                    [&] {
                                      for (const FetchResult& f : fetches) {
                                        sink += quarnel::parse::parse_page(f, config).word_count;
                                      }
                                    },
                                    1));
  }
  const double n = static_cast<double>(pages.size());
  std::printf("gumbo bare parse: %.1f MB/s, %.0f pages/s per core\n", mb / gumbo_s, n / gumbo_s);
  std::printf("libxml2 HTML parser: %.1f MB/s, %.0f pages/s per core\n", mb / libxml_s,
              n / libxml_s);
  std::printf("parse_page: %.1f MB/s, %.0f pages/s per core\n", mb / parse_s, n / parse_s);

  constexpr int kThreads = 8;
  const double threaded_s = seconds_of(
      [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
          threads.emplace_back([&, t] {
            quarnel::parse::ScopedLogCapture quiet_thread(
                [](quarnel::parse::LogLevel, std::string_view) {});
            for (std::size_t i = t; i < fetches.size() * kThreads; i += kThreads) {
              quarnel::parse::parse_page(fetches[i % fetches.size()], config);
            }
          });
        }
        for (auto& th : threads) th.join();
      },
      3);
  std::printf("parse_page on %d threads: %.0f pages/s\n", kThreads, n * kThreads / threaded_s);

  const std::pair<const char*, std::string> adversarial[] = {
      {"200,000 nested div", repeat("<div>", 200000)},
      {"200,000 unclosed b", repeat("<b>", 200000)},
      {"100,000 b/div misnesting", repeat("<b><div></b>", 100000)},
      {"50,000 nested tables", repeat("<table><tr><td>", 50000)},
      {"100,000 reopened formatting", repeat("<p><b id=x></p>", 100000)},
      {"16 MiB of links", repeat("<a href='/x'>x</a>", 16 * 1024 * 1024 / 17)},
      {"16 MiB text", "<p>" + repeat("word ", 16 * 1024 * 1024 / 5)},
      {"100,000 nested svg g", "<svg>" + repeat("<g>", 100000)},
  };
  double slowest = 0;
  const char* slowest_name = "";
  for (const auto& [name, html] : adversarial) {
    const FetchResult f = fetch_of(html);
    const double s = seconds_of([&] { sink += quarnel::parse::parse_page(f, config).word_count; }, 2);
    std::printf("adversarial %s: %.3f s\n", name, s);
    if (s > slowest) {
      slowest = s;
      slowest_name = name;
    }
  }
  std::printf("slowest adversarial document: %s, %.3f s\n", slowest_name, slowest);
  std::printf("parse: %.1f MB/s, %.0f pages/s per core, %.0f pages/s on 8 threads, "
              "slowest adversarial %.3f s, ratio %.2f vs gumbo\n",
              mb / parse_s, n / parse_s, n * kThreads / threaded_s, slowest, parse_s / gumbo_s);
  return sink == 42 ? 1 : 0;
}
