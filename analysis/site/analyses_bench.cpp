// The site analyses on a synthetic crawl of 1,000,000 pages and 20,000,000
// links, written through the store's writer into a crawl file under the
// build folder and reused when present. Prints each phase of the post-crawl
// analysis with its time and peak memory, the link score beside
// python3-igraph's PageRank on the same graph (the C core of igraph; only
// the pagerank call is timed on both sides), and the near-duplicate search's
// time per page at 100,000, 200,000 and 300,000 pages. The pages are
// written as a crawl writes them, with their summaries; the last line gives
// the whole analysis' seconds and peak memory beside the link score.
//
// PAGES (default 1000000) and LINKS_PER_PAGE (default 20) size the crawl.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/page_completion.h"
#include "analysis/site/duplicates.h"
#include "analysis/site/link_score.h"
#include "analysis/site/post_crawl_analysis.h"
#include "parse/visible_text.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/bench_settings.h"
#include "testing/bench_peer.h"
#include "testing/program_run.h"

namespace fs = std::filesystem;
namespace qa = quarnel::analysis;
namespace qs = quarnel::store;
namespace core = quarnel::core;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kAdjectives[] = {
    "red",    "blue",   "green",  "black",  "white",  "silver", "golden", "wooden", "woollen",
    "leather", "cotton", "linen", "silk",   "velvet", "canvas", "denim",  "light",  "heavy",
    "warm",   "cool",   "soft",   "hard",   "small",  "large",  "long",   "short",  "round",
    "square", "classic", "modern", "simple", "fancy", "bright", "dark",   "pale",   "rich",
    "plain",  "striped", "dotted", "quilted", "woven", "knitted", "rustic", "sleek", "sturdy",
    "gentle", "quiet",  "smooth", "rough",  "shiny",  "matte",  "slim",   "broad",  "tall",
    "tiny",   "huge",   "clever", "handy",  "tidy",   "neat",   "fresh",  "crisp",  "sunny",
    "rainy"};
const char* const kNouns[] = {
    "shoes",  "boots",  "hats",   "scarves", "gloves", "jackets", "coats", "shirts", "trousers",
    "skirts", "dresses", "socks", "belts",  "bags",   "wallets", "watches", "lamps", "chairs",
    "tables", "desks",  "shelves", "beds",  "pillows", "blankets", "rugs",  "curtains", "mirrors",
    "clocks", "vases",  "bowls",  "plates", "cups",   "mugs",    "glasses", "bottles", "jars",
    "baskets", "boxes", "candles", "frames", "posters", "books",  "pens",   "pencils", "notebooks",
    "folders", "bikes", "helmets", "tents", "ropes",  "knives",  "forks",  "spoons", "pans",
    "kettles", "teapots", "towels", "sheets", "cushions", "benches", "stools", "sofas", "cabinets",
    "drawers"};
constexpr std::size_t kAdj = sizeof kAdjectives / sizeof *kAdjectives;
constexpr std::size_t kNoun = sizeof kNouns / sizeof *kNouns;
const char* const kFiller[] = {"the",   "quality", "price",  "delivery", "store",  "choice",
                               "comfort", "design", "season", "every",   "house",  "garden",
                               "family", "gift",   "offer",  "range",   "style",  "colour"};
constexpr std::size_t kFill = sizeof kFiller / sizeof *kFiller;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_analyses: %s\n", what.c_str());
  std::exit(1);
}

template <class R>
void must(const R& r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().to_string());
}

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string url_of(std::uint64_t i) { return "https://bench.test/p/" + std::to_string(i); }

// Links of page i: most to pages nearby or to the first thousand hub pages,
// one nofollow and one external.
struct SyntheticSite {
  std::uint64_t pages;
  std::uint64_t links_per_page;

  std::uint64_t target(std::uint64_t i, std::uint64_t k) const {
    const std::uint64_t h = mix(i * 1315423911u + k);
    if (k % 3 == 0) return h % std::min<std::uint64_t>(pages, 1000);
    return (i + 1 + h % 5000) % pages;
  }
  bool nofollow(std::uint64_t k) const { return k == 1; }
  bool external(std::uint64_t k) const { return k + 1 == links_per_page; }

  core::PageRecord page(std::uint64_t i) const {
    core::PageRecord r;
    r.url = url_of(i);
    r.depth = static_cast<std::uint32_t>(i < 1000 ? 1 : 2 + mix(i) % 4);
    r.is_internal = true;
    r.resource_type = core::ResourceType::html;
    r.fetch.url = r.url;
    r.fetch.final_url = r.url;
    r.fetch.status = 200;
    r.fetch.content_type = "text/html; charset=utf-8";
    core::PageData d;
    const std::uint64_t h = mix(i);
    const std::string adj = kAdjectives[h % kAdj];
    const std::string noun = kNouns[(h >> 8) % kNoun];
    std::string title = adj + " " + noun + " | Bench Shop";
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    d.titles = {title};
    d.h1 = {adj + " " + noun + " for " + kFiller[(h >> 16) % kFill]};
    d.meta_descriptions = {"Buy " + adj + " " + noun + " at the bench shop."};
    d.lang = "en";
    // About one page in a hundred repeats its predecessor's text; one in
    // twenty changes one word of it.
    const std::uint64_t source = (h % 100 == 0 || h % 100 == 1) && i > 0 ? i - 1 : i;
    std::string text;
    const std::uint64_t t = mix(source * 7 + 3);
    for (int w = 0; w < 40; ++w) {
      const std::uint64_t x = mix(t + static_cast<std::uint64_t>(w));
      if (w == 10 && (h % 100 == 1)) {
        text += "changed ";
        continue;
      }
      if (w % 9 == 4) {
        text += std::string(kAdjectives[x % kAdj]) + " " + kNouns[(x >> 8) % kNoun] + ". ";
      } else {
        text += std::string(kFiller[x % kFill]) + " ";
      }
    }
    if (h % 200 == 7) text += "we recieve orders daily.";
    d.text = text;
    const auto figures = quarnel::parse::text_figures(quarnel::core::text::segment_text(d.text));
    d.word_count = figures.word_count;
    d.content_hash = figures.content_hash;
    d.simhash = figures.simhash;
    r.data = std::move(d);
    return r;
  }

  std::vector<core::Link> links(std::uint64_t i) const {
    std::vector<core::Link> out;
    out.reserve(links_per_page);
    const std::string from = url_of(i);
    for (std::uint64_t k = 0; k < links_per_page; ++k) {
      core::Link l;
      l.from = from;
      l.to = external(k) ? "https://elsewhere.test/" + std::to_string(i % 1000) : url_of(target(i, k));
      l.nofollow = nofollow(k);
      l.anchor = kNouns[k % kNoun];
      out.push_back(std::move(l));
    }
    return out;
  }
};

fs::path bench_folder() {
  // The binary lives in <build>/bench; the data beside it, in <build>/analyses_bench.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  return self.parent_path().parent_path() / "analyses_bench";
}

void generate(const fs::path& path, const SyntheticSite& site) {
  std::printf("generating %llu pages and %llu links in %s\n", static_cast<unsigned long long>(site.pages),
              static_cast<unsigned long long>(site.pages * site.links_per_page), path.c_str());
  std::fflush(stdout);
  qs::delete_crawl_file(path).ok();
  core::CrawlConfig config;
  config.start_urls = {"https://bench.test/p/0"};
  auto file = qs::CrawlFile::create(path, config);
  must(file, "create");
  const auto start = Clock::now();
  const unsigned threads = 4;
  const auto start_urls = qa::start_url_keys(config);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::uint64_t i = t; i < site.pages; i += threads) {
        // As a crawl stores a page: completed by the per-page step, with
        // its summary beside it.
        core::PageRecord page = site.page(i);
        std::vector<std::uint8_t> summary = qa::complete_page_record(page, start_urls);
        must((*file)->write_page(page, std::move(summary)), "write_page");
        must((*file)->write_links(site.links(i)), "write_links");
      }
    });
  }
  for (auto& w : workers) w.join();
  must((*file)->close(), "close");
  std::printf("generated in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
}

// The peak resident size since the last reset, in MiB.
double peak_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // phases show as they end
  const SyntheticSite site{quarnel::testing::env_number("PAGES", 1000000, 1, 100'000'000),
                           quarnel::testing::env_number("LINKS_PER_PAGE", 20, 1, 1000)};
  const fs::path folder = bench_folder();
  fs::create_directories(folder);
  const std::string stem = std::to_string(site.pages) + "x" + std::to_string(site.links_per_page);
  // The file's schema version in its name: files of older builds are not reused.
  const std::string name = "crawl-" + stem + "-v" + std::to_string(qs::kSchemaVersion);
  const fs::path crawl_path = folder / (name + ".qcrawl");
  const fs::path done_marker = folder / (name + ".complete");
  if (!fs::exists(done_marker)) {
    fs::remove(done_marker);
    generate(crawl_path, site);
    std::ofstream(done_marker) << "written\n";
  } else {
    std::printf("reusing %s\n", crawl_path.c_str());
  }

  // The whole post-crawl analysis, phase by phase. The analysis writes
  // back into the file; a second run over it finds nothing to change, so
  // the write-back phase is the same work either way.
  double analysis_seconds = 0;
  double analysis_peak = 0;
  {
    auto file = qs::CrawlFile::open(crawl_path);
    must(file, "open");
    qs::CrawlFileIo io(*file);
    const core::CrawlConfig config = (*file)->config();
    std::string phase;
    Clock::time_point phase_start = Clock::now();
    const Clock::time_point start = phase_start;
    auto close_phase = [&] {
      if (!phase.empty()) {
        const double peak = peak_mib();
        analysis_peak = std::max(analysis_peak, peak);
        std::printf("phase %-14s %8.2f s  peak %8.1f MiB\n", phase.c_str(), seconds_since(phase_start), peak);
      }
    };
    reset_peak();
    auto ran = qa::run_post_crawl_analysis(io, io, config, [&](std::string_view label, float) {
      if (label == phase) return;
      close_phase();
      phase = label == "done" ? std::string() : std::string(label);
      phase_start = Clock::now();
      reset_peak();
    });
    must(ran, "analysis");
    close_phase();
    analysis_seconds = seconds_since(start);
    std::printf("post-crawl analysis: %.2f s, peak %.1f MiB\n", analysis_seconds, analysis_peak);
    must((*file)->close(), "close");
  }

  // The link score beside igraph's PageRank on the same graph: the followed
  // internal hyperlinks, numbered in generation order.
  std::vector<qa::ScoreEdge> edges;
  edges.reserve(site.pages * site.links_per_page);
  for (std::uint64_t i = 0; i < site.pages; ++i) {
    for (std::uint64_t k = 0; k < site.links_per_page; ++k) {
      if (site.external(k) || site.nofollow(k)) continue;
      edges.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(site.target(i, k)));
    }
  }
  const fs::path edge_file = folder / ("edges-" + stem + ".txt");
  if (!fs::exists(edge_file)) {
    std::ofstream out(edge_file.string() + ".part");
    for (auto [a, b] : edges) out << a << ' ' << b << '\n';
    out.close();
    fs::rename(edge_file.string() + ".part", edge_file);
  }
  const auto ours_start = Clock::now();
  const auto ranks = qa::compute_link_score(static_cast<std::uint32_t>(site.pages), edges, 0.85, 100, 1e-10);
  const auto scores = qa::scale_link_scores(ranks);
  const double ours = seconds_since(ours_start);
  const fs::path script = folder / "igraph_pagerank.py";
  std::ofstream(script) << "import sys, time, igraph\n"
                           "g = igraph.Graph.Read_Edgelist(sys.argv[1], directed=True)\n"
                           "g.add_vertices(max(0, int(sys.argv[2]) - g.vcount()))\n"
                           "g.simplify(multiple=True, loops=True)\n"
                           "t = time.perf_counter()\n"
                           "g.pagerank(damping=0.85)\n"
                           "print(time.perf_counter() - t)\n";
  auto peer = quarnel::testing::run_program({"/usr/bin/python3", script.string(), edge_file.string(),
                                             std::to_string(site.pages)});
  if (!peer || peer->exit_code != 0) {
    quarnel::testing::peer_unavailable("analyses", "python3-igraph did not run (apt-get install python3-igraph): " +
                                                       (peer ? peer->output : peer.error()));
  }
  const double igraph = std::strtod(peer->output.c_str(), nullptr);
  std::printf("link score: %.2f s for %zu nodes and %zu edges; igraph pagerank %.2f s\n", ours,
              ranks.size(), edges.size(), igraph);

  // The near-duplicate search as the crawl grows.
  for (std::uint64_t n : {100000u, 200000u, 300000u}) {
    std::vector<qa::PageSummary> summaries(n);
    std::mt19937_64 random(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      qa::PageSummary& s = summaries[i];
      s.url = url_of(i);
      s.flags = qa::summary_flag::is_internal | qa::summary_flag::is_html | qa::summary_flag::is_indexable |
                qa::summary_flag::is_indexable_page;
      s.status = 200;
      s.word_count = 300;
      s.simhash = i % 10 == 0 && i > 0 ? summaries[i - 1].simhash ^ (1ull << (random() % 64)) : random();
    }
    std::vector<qa::Finding> findings;
    const auto t = Clock::now();
    qa::detect_duplicates(summaries, 0.85, findings);
    const double s = seconds_since(t);
    std::printf("near duplicates: %llu pages in %.2f s, %.2f us per page\n", static_cast<unsigned long long>(n), s,
                s * 1e6 / static_cast<double>(n));
  }

  std::printf("analyses: %llu pages, %llu links, post-crawl analysis %.1f s, peak %.0f MiB, link score %.2f s, "
              "igraph %.2f s, ratio %.2f vs igraph\n",
              static_cast<unsigned long long>(site.pages),
              static_cast<unsigned long long>(site.pages * site.links_per_page), analysis_seconds, analysis_peak, ours,
              igraph,
              quarnel::testing::measured_ratio("analyses", "igraph", ours, igraph));
  (void)scores;
  return 0;
}
