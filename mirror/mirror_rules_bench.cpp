// The mirror's HTML rules over the Python documentation (python3-doc) and
// two generated 10 MB pages: MB/s for scanning, link extraction and link
// rewriting on one thread, and local paths per second (url_to_local_path
// with build_local_path) for every link found. In the same run
// python3-lxml's lxml.html.rewrite_links makes the same rewrite of the same
// files: every link that names a file of the corpus becomes its relative
// local path, percent-encoded the same way; its time covers parsing,
// rewriting and serialising each page, not reading it.
// Last line: "mirror-rules: ..., ratio <x> vs lxml", x our rewrite MB/s over
// lxml's. Best of three runs on each side.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "mirror/links.h"
#include "mirror/paths.h"
#include "testing/bench_peer.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace mirror = quarnel::mirror;
namespace fs = std::filesystem;

// The page's relative name is appended directly, so the trailing slash is needed. The lxml script
// gets the same text to build its link keys, but spells the local folder "docs.python.org/3/"
// itself, so a change here needs one there.
constexpr const char* kSite = "https://docs.python.org/3/";

// One input page. The relative name and bytes are set when the page is read or generated; the URL
// and local path follow in main's later loop over the whole corpus, before anything is timed.
struct Page {
  std::string relative;  // inside the corpus folder
  std::string bytes;
  quarnel::core::Url url;
  std::string local;  // its local path
};

// Takes the fastest run, since other load on the machine can only make a run slower. The callable
// runs `reps` times, so it has to reset whatever it counts or collects.
double best_seconds(const std::function<void()>& run, int reps = 3) {
  double best = 1e100;
  for (int r = 0; r < reps; ++r) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tries the unversioned folder first, then the first python3.* folder that has an html directory.
// The error_code overloads make a missing /usr/share/doc an empty listing instead of an exception.
// An empty path means no documentation, and main then measures the generated pages alone.
fs::path python_doc_folder() {
  std::error_code ec;
  for (const fs::path& candidate : {fs::path("/usr/share/doc/python3/html")}) {
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  for (const auto& entry : fs::directory_iterator("/usr/share/doc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("python3.") && fs::is_directory(entry.path() / "html", ec)) {
      return entry.path() / "html";
    }
  }
  return {};
}

// A page of about `size` bytes, dense with links of every kind.
std::string generated_page(std::mt19937& rng, std::size_t size) {
  std::ostringstream out;
  out << "<!DOCTYPE html><html><head><meta charset=utf-8><title>big</title>"
         "<link rel=stylesheet href='_static/pygments.css'>"
         "<script src='_static/doctools.js' integrity='sha384-x' crossorigin></script>"
         "<style>body{background:url('_static/bg.png')}</style></head><body>";
  // The size is checked before each paragraph, so the page runs past `size` by at most one
  // paragraph and the closing tags.
  while (static_cast<std::size_t>(out.tellp()) < size) {
    out << "<p>Some text about <a href='library/os.html#os." << rng() % 500
        << "'>os</a> and <a href=\"reference/index.html\">the reference</a>, "
           "<a href='https://example.org/x?a=1&amp;b="
        << rng() % 100 << "'>elsewhere</a>, <img src='_images/i" << rng() % 50
        << ".png' srcset='_images/a.png 1x, _images/b.png 2x' alt=''> "
           "<span style='background:url(_static/s.png)'>styled</span> and plain words that "
           "carry no link at all but make the page read like prose.</p>\n";
  }
  out << "</body></html>";
  return out.str();
}

const char* kLxmlScript = R"(
import sys, time, posixpath
from urllib.parse import quote
import lxml.html
folder, listing, site = sys.argv[1], sys.argv[2], sys.argv[3]
names = [line.rstrip('\n') for line in open(listing, encoding='utf-8')]
local = {site + n: 'docs.python.org/3/' + n for n in names}
pages = [(site + n, 'docs.python.org/3/' + n, open(folder + '/' + n, 'rb').read()) for n in names]
SAFE = "+,-.=@_~"
def relative(from_path, to_path):
    f, t = from_path.split('/'), to_path.split('/')
    shared = 0
    while shared + 1 < len(f) and shared + 1 < len(t) and f[shared] == t[shared]:
        shared += 1
    parts = ['..'] * (len(f) - 1 - shared) + [quote(p, safe=SAFE) for p in t[shared:]]
    return '/'.join(parts)
best = None
total = sum(len(p[2]) for p in pages)
for rep in range(3):
    spent = 0.0
    for url, path, data in pages:
        def convert(link, path=path):
            key, _, fragment = link.partition('#')
            target = local.get(key)
            if target is None:
                return link
            return relative(path, target) + ('#' + fragment if fragment else '')
        start = time.perf_counter()
        lxml.html.rewrite_links(data, convert, True, url)
        spent += time.perf_counter() - start
    best = spent if best is None else min(best, spent)
print(total, best)
)";

}  // namespace

// Builds the corpus, writes it to a temporary folder, times our four steps, then runs lxml on the
// written files and compares the rewrite rates. The targets must be complete before the rewrite is
// timed, and the files on disk before the script starts.
int main() {
  quarnel::testing::TempDir tmp("quarnel-bench-mirror-rules");
  std::vector<Page> pages;
  const fs::path docs = python_doc_folder();
  if (!docs.empty()) {
    for (const auto& entry : fs::recursive_directory_iterator(docs)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
      Page page;
      page.relative = fs::relative(entry.path(), docs).generic_string();
      page.bytes = read_file(entry.path());
      pages.push_back(std::move(page));
    }
  }
  // Directory iteration has no set order; sorting gives every run the same sequence of pages.
  std::sort(pages.begin(), pages.end(),
            [](const Page& a, const Page& b) { return a.relative < b.relative; });
  // Counted before the generated pages join, so the corpus line reports the documentation alone.
  const std::size_t doc_files = pages.size();
  // A fixed seed repeats the same pages on every run. Both pages draw from this one generator, so
  // the second continues the sequence instead of copying the first.
  std::mt19937 rng(17);
  for (int i = 0; i < 2; ++i) {
    Page page;
    page.relative = "generated/big" + std::to_string(i) + ".html";
    page.bytes = generated_page(rng, 10 * 1024 * 1024);
    pages.push_back(std::move(page));
  }
  // The corpus as lxml reads it: the same files under the same names.
  const fs::path corpus = tmp / "corpus";
  std::ofstream listing(tmp / "pages.txt", std::ios::binary);
  std::size_t total = 0;
  // Maps each page's URL key to its local path. It is filled for the whole corpus first, because a
  // page may link to one that sorts after it.
  mirror::LinkTargets targets;
  const mirror::PathConfig config =
      mirror::PathConfig::from_options(mirror::MirrorOptions::defaults());
  for (Page& page : pages) {
    auto url = quarnel::core::Url::parse(std::string(kSite) + page.relative);
    if (!url) continue;
    page.url = *url;
    page.local = mirror::url_to_local_path(config, page.url);
    targets.local_paths[mirror::url_key(page.url)] = page.local;
    fs::create_directories((corpus / page.relative).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // script opens it.
    std::ofstream(corpus / page.relative, std::ios::binary) << page.bytes;
    listing << page.relative << '\n';
    total += page.bytes.size();
  }
  // Closed here because the script reads the list while this process is still running; buffered
  // lines would be missing.
  listing.close();
  // A megabyte is 10^6 bytes on both sides, so a generated page of 10 * 1024 * 1024 bytes counts
  // as about 10.5 MB.
  const double megabytes = static_cast<double>(total) / 1e6;
  std::printf("corpus: %zu Python documentation pages and 2 generated pages of 10 MB, %.1f MB\n",
              doc_files, megabytes);

  const mirror::TagFilter tags;
  std::size_t found = 0;
  const double scan = best_seconds([&] {
    // Reset in each run; otherwise three runs would report three times the links.
    found = 0;
    for (const Page& page : pages) found += mirror::scan_html(page.bytes, tags).links.size();
  });
  std::vector<quarnel::core::Url> links;
  const double extract = best_seconds([&] {
    // Emptied in each run, so what remains for the path step below is the links of the last run,
    // not of all three.
    links.clear();
    for (const Page& page : pages) {
      for (auto& link :
           mirror::extract_links(page.bytes, mirror::FileKind::html, page.url, std::nullopt, tags)
               .links) {
        links.push_back(std::move(link.url));
      }
    }
  });
  std::size_t rewritten = 0;
  const double rewrite = best_seconds([&] {
    rewritten = 0;
    for (const Page& page : pages) {
      auto out = mirror::rewrite_links(page.bytes, mirror::FileKind::html, page.url, page.local,
                                       std::nullopt, targets);
      // A page for which no rewritten text comes back adds nothing, so this total can be smaller
      // than the corpus.
      rewritten += out ? out->size() : 0;
    }
  });
  // Each file is saved once: one path per distinct URL key.
  std::vector<quarnel::core::Url> files;
  {
    std::unordered_set<std::string> keys;
    for (const quarnel::core::Url& link : links) {
      // insert reports true only for a new key, so the first link with a key stands for all later
      // ones.
      if (keys.insert(mirror::url_key(link)).second) files.push_back(link);
    }
  }
  const double paths = best_seconds([&] {
    // A fresh registry for each run, so no run meets the names the one before it registered. The
    // time covers working out the URL key and the local path as well as the registry's part.
    mirror::PathRegistry registry;
    for (const quarnel::core::Url& file : files) {
      mirror::build_local_path(registry, mirror::url_to_local_path(config, file),
                               mirror::url_key(file));
    }
  });
  // All three rates divide the input size by the time, whatever the output size. The script's
  // total is also its input size, which makes the two rewrite rates comparable.
  const double scan_rate = megabytes / scan;
  const double extract_rate = megabytes / extract;
  const double rewrite_rate = megabytes / rewrite;
  const double path_rate = static_cast<double>(files.size()) / paths;
  std::printf("scan: %zu links in %.3f s, %.1f MB/s\n", found, scan, scan_rate);
  std::printf("extract: %zu links in %.3f s, %.1f MB/s\n", links.size(), extract, extract_rate);
  std::printf("rewrite: %.1f MB written in %.3f s, %.1f MB/s\n",
              static_cast<double>(rewritten) / 1e6, rewrite, rewrite_rate);
  std::printf("paths: %zu distinct URLs in %.3f s, %.0f paths/s\n", files.size(), paths, path_rate);

  if (!quarnel::testing::python_modules_available({"lxml.html"})) {
    quarnel::testing::peer_unavailable("mirror-rules", "python3-lxml is not installed");
  }
  const fs::path script = tmp.write("lxml_rewrite.py", kLxmlScript);
  // The arguments are the script's folder, listing and site, in that order.
  auto run = quarnel::testing::run_program({quarnel::testing::kDebianPython, script.string(),
                                            corpus.string(), (tmp / "pages.txt").string(), kSite});
  // The code below reads run->output without another check, so it depends on peer_unavailable not
  // returning.
  if (!run || run->exit_code != 0) {
    quarnel::testing::peer_unavailable(
        "mirror-rules", "lxml.html.rewrite_links failed: " + (run ? run->output : run.error()));
  }
  double lxml_bytes = 0;
  double lxml_seconds = 0;
  std::istringstream(run->output) >> lxml_bytes >> lxml_seconds;
  // 50,000,000 bytes in 2.5 seconds make 20 MB/s.
  const double lxml_rate = lxml_bytes / 1e6 / lxml_seconds;
  std::printf("lxml rewrite_links: %.1f MB in %.3f s, %.1f MB/s\n", lxml_bytes / 1e6, lxml_seconds,
              lxml_rate);
  const double ratio =
      quarnel::testing::measured_ratio("mirror-rules", "lxml", rewrite_rate, lxml_rate);
  std::printf(
      "mirror-rules: scan %.1f MB/s, extract %.1f MB/s, rewrite %.1f MB/s, %.0f paths/s, lxml "
      "rewrite %.1f MB/s, ratio %.2f vs lxml\n",
      scan_rate, extract_rate, rewrite_rate, path_rate, lxml_rate, ratio);
  return 0;
}
