// parse_page against gumbo's bare parse on the same bytes, with libxml2's
// HTML parser for information: generated pages of 10 to 200 KB plus the
// HTML files of the Python documentation when installed; pages per second
// on 8 threads; rendered pages (with the fetched HTML's links read beside);
// the slowest adversarial document.
// Last line: "parse: <figures>, ratio <x> vs gumbo", x being parse_page's
// time over gumbo's bare parse (minimum of several repetitions each).
#include <gumbo.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/fetch_result.h"
#include "parse/bench_corpus.h"
#include "parse/parse_log.h"
#include "parse/parse_page.h"
#include "testing/bench_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using quarnel::core::CrawlConfig;
using quarnel::core::FetchResult;

// Returns the shortest of `reps` runs, since other work on the machine can only lengthen a run.
// With `reps` at 0 nothing runs and the starting 1e100 comes back.
double seconds_of(const std::function<void()>& run, int reps) {
  double best = 1e100;
  for (int r = 0; r < reps; ++r) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// One allocation holds the whole result: 200,000 copies of the five bytes "<div>" reserve
// 1,000,000 bytes before the first append.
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
  const std::vector<std::string> pages = quarnel::parse::bench_corpus();
  // Built before any timing starts, in the order of `pages`, so making the fetch results is not
  // measured and index i means the same page in both vectors.
  std::vector<FetchResult> fetches;
  std::size_t bytes = 0;
  for (const std::string& p : pages) {
    fetches.push_back(quarnel::parse::bench_fetch_of(p));
    bytes += p.size();
  }
  CrawlConfig config;
  // Megabytes here are powers of ten: 2,500,000 bytes count as 2.5.
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("corpus: %zu pages, %.1f MB\n", pages.size(), mb);

  // The three parsers take turns in each repetition, so that drift in the
  // machine's speed touches them alike; each keeps its best time.
  double gumbo_s = 1e100, libxml_s = 1e100, parse_s = 1e100;
  // Sums word counts so that the parse results are used; the return statement reads it at the end.
  std::uint64_t sink = 0;
  for (int rep = 0; rep < 5; ++rep) {
    // One repetition per call: the outer loop supplies the other turns, and std::min carries the
    // best time across them.
    gumbo_s = std::min(gumbo_s, seconds_of(
                                    [&] {
                                      for (const std::string& p : pages) {
                                        GumboOutput* out = gumbo_parse_with_options(
                                            &kGumboDefaultOptions, p.data(), p.size());
                                        // Freeing the tree belongs to the measured time, as it
                                        // does for parse_page, which releases its own tree before
                                        // it returns.
                                        gumbo_destroy_output(&kGumboDefaultOptions, out);
                                      }
                                    },
                                    1));
    libxml_s = std::min(libxml_s, seconds_of(
                                      [&] {
                                        for (const std::string& p : pages) {
                                          // The options keep libxml2 off the network and stop it
                                          // printing a message for each markup error, which would
                                          // otherwise be timed along with the parsing. The length
                                          // is passed as an int, so a page must stay below 2 GiB.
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
  // The same pages as a rendered crawl hands them over: the rendered
  // document is read whole, and the links of the fetched HTML beside it.
  std::vector<FetchResult> rendered = fetches;
  // The body stays in place beside the rendered HTML, so parse_page builds a tree of the fetched
  // HTML for its links and directives, then another of the rendered document. A page here
  // therefore costs two parses.
  for (std::size_t i = 0; i < rendered.size(); ++i) rendered[i].rendered_html = pages[i];
  double rendered_s = 1e100;
  for (int rep = 0; rep < 3; ++rep) {
    rendered_s = std::min(rendered_s, seconds_of(
                                          [&] {
                                            for (const FetchResult& f : rendered) {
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
  std::printf("parse_page of rendered pages: %.0f pages/s per core\n", n / rendered_s);

  constexpr int kThreads = 8;
  // Starting and joining the threads falls inside the measured time, and each of the three
  // repetitions starts a new set.
  const double threaded_s = seconds_of(
      [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
          threads.emplace_back([&, t] {
            // Log captures hold for one thread only, so the one in main does not silence the
            // workers.
            quarnel::parse::ScopedLogCapture quiet_thread(
                [](quarnel::parse::LogLevel, std::string_view) {});
            // The workers share out eight rounds of the corpus, each taking every eighth index
            // from its own number on. With 3 pages there are 24 indexes, and thread 1 takes 1, 9
            // and 17, which are pages 1, 0 and 2.
            for (std::size_t i = t; i < fetches.size() * kThreads; i += kThreads) {
              // Adding the word count to `sink` here would be a data race between the workers;
              // `fetches` and `config` are only read.
              quarnel::parse::parse_page(fetches[i % fetches.size()], config);
            }
          });
        }
        // The lambda must not return before the join: destroying a thread that is still joinable
        // ends the program.
        for (auto& th : threads) th.join();
      },
      3);
  // A run parses the corpus eight times in all, hence the factor: 40 pages in 0.5 s give 40 * 8 /
  // 0.5 = 640 pages/s.
  std::printf("parse_page on %d threads: %.0f pages/s\n", kThreads, n * kThreads / threaded_s);

  // Built in full before the first is timed. The text case, for example, is 3,355,443 copies of
  // five bytes after "<p>", 16,777,218 bytes together.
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
    const FetchResult f = quarnel::parse::bench_fetch_of(html);
    // The better of two runs counts, and the fetch result is made outside them.
    const double s = seconds_of([&] { sink += quarnel::parse::parse_page(f, config).word_count; }, 2);
    std::printf("adversarial %s: %.3f s\n", name, s);
    // A tie keeps the earlier document.
    if (s > slowest) {
      slowest = s;
      slowest_name = name;
    }
  }
  std::printf("slowest adversarial document: %s, %.3f s\n", slowest_name, slowest);
  // The per-core figures come from the best single-threaded pass over the corpus, the adversarial
  // one from the loop above.
  std::printf("parse: %.1f MB/s, %.0f pages/s per core, %.0f pages/s on 8 threads, "
              "slowest adversarial %.3f s, ratio %.2f vs gumbo\n",
              mb / parse_s, n / parse_s, n * kThreads / threaded_s, slowest,
              quarnel::testing::measured_ratio("parse", "gumbo", parse_s, gumbo_s));
  return sink == 42 ? 1 : 0;
}
