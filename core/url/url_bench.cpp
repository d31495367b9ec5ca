// URL parsing throughput: 100,000 hrefs as found in pages (relative and
// absolute, plus the WPT inputs when the data is present), each resolved
// against a page URL, by our parser and by Boost.URL in the same run.
// The last line compares the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/url.hpp>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/testing/test_data.h"
#include "core/url/url.h"
#include "testing/bench_peer.h"

namespace {

constexpr size_t kHrefs = 100000;
constexpr char kBase[] = "https://www.example.com/blog/2023/05/post-title.html?ref=home";

std::vector<std::string> wpt_inputs() {
  std::vector<std::string> out;
  auto v = quarnel::core::testing::read_json(quarnel::core::testing::testdata_dir() /
                                             "wpt-url/urltestdata.json");
  if (!v || !v->is_array()) return out;
  for (const auto& item : v->as_array())
    if (item.is_object()) out.emplace_back(item.as_object().at("input").as_string());
  return out;
}

// Page-like hrefs: mostly relative links, some absolute ones to other hosts,
// queries and fragments, a few IDN hosts and escapes.
std::vector<std::string> generate_hrefs() {
  std::mt19937 rng(42);
  auto pick = [&](std::initializer_list<const char*> items) {
    return std::string(items.begin()[rng() % items.size()]);
  };
  auto word = [&] {
    return pick({"about", "blog", "products", "category", "2023", "news", "contact", "img",
                 "assets", "css", "js", "article", "tag", "user", "search", "index", "p", "docs"});
  };
  std::vector<std::string> out = wpt_inputs();
  while (out.size() < kHrefs) {
    std::string href;
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2:  // root-relative path
        href = "/" + word() + "/" + word() + (rng() % 2 ? ".html" : "/");
        break;
      case 3:  // document-relative
        href = (rng() % 2 ? "../" : "") + word() + "-" + word() + ".html";
        break;
      case 4:  // absolute, same site
        href = "https://www.example.com/" + word() + "/" + word() +
               "?id=" + std::to_string(rng() % 10000);
        break;
      case 5:  // absolute, other hosts
        href = pick({"http://", "https://", "//"}) +
               pick({"cdn.example.net", "Static.Example.ORG", "shop.example.co.uk:8443",
                     "api.example.io", "192.168.0.10", "[2001:db8::1]", "münchen.example.de",
                     "xn--bcher-kva.example"}) +
               "/" + word() + "/" + word() + ".js";
        break;
      case 6:  // query strings
        href = word() + "?q=" + word() + "+" + word() + "&page=" + std::to_string(rng() % 50) +
               (rng() % 3 ? "" : "&utm_source=newsletter&utm_medium=email");
        break;
      case 7:  // fragments and same-page links
        href = rng() % 2 ? "#" + word() : "?sort=asc#" + word();
        break;
      case 8:  // escapes, spaces, dot segments
        href = pick({"/a b/c%20d.html", "./x/../y/./z.html", "/caf%C3%A9/men\xC3\xBC.html",
                     "  /trimmed.html  ", "/p/%7Euser/?a=%zz", "\\windows\\style\\path"});
        break;
      case 9:  // other schemes seen in links
        href = pick({"mailto:info@example.com", "tel:+15555550100", "javascript:void(0)",
                     "data:image/png;base64,iVBORw0KGgo=", "ftp://files.example.com/pub/"});
        break;
    }
    out.push_back(std::move(href));
  }
  out.resize(kHrefs);
  return out;
}

template <class F>
double best_seconds(F&& run, int rounds) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  using quarnel::core::Url;
  const std::vector<std::string> hrefs = generate_hrefs();
  const Url base = *Url::parse(kBase);
  const boost::urls::url_view boost_base = *boost::urls::parse_uri(kBase);

  size_t ours_ok = 0, boost_ok = 0;
  auto ours = [&] {
    ours_ok = 0;
    for (const auto& href : hrefs) {
      auto url = Url::parse(href, base);
      if (url.ok()) {
        ++ours_ok;
        benchmark::DoNotOptimize(url->href().data());
      }
    }
  };
  auto theirs = [&] {
    boost_ok = 0;
    for (const auto& href : hrefs) {
      auto ref = boost::urls::parse_uri_reference(href);
      if (!ref) continue;
      boost::urls::url dest;
      if (!boost::urls::resolve(boost_base, *ref, dest)) continue;
      std::string out(dest.buffer());
      ++boost_ok;
      benchmark::DoNotOptimize(out.data());
    }
  };

  ours();
  theirs();  // warm-up
  const int rounds = 7;
  double ours_s = best_seconds(ours, rounds);
  double boost_s = best_seconds(theirs, rounds);
  double ours_rate = hrefs.size() / ours_s, boost_rate = hrefs.size() / boost_s;
  std::printf(
      "inputs %zu: ours parsed %zu, boost.url parsed %zu (it rejects what is not RFC 3986)\n",
      hrefs.size(), ours_ok, boost_ok);
  std::printf("ours %.2f ms, boost.url %.2f ms (best of %d)\n", ours_s * 1e3, boost_s * 1e3,
              rounds);
  std::printf("url: %.0f URLs/s, boost.url %.0f URLs/s, ratio %.2f vs boost.url\n", ours_rate,
              boost_rate, quarnel::testing::measured_ratio("url", "boost.url", ours_s, boost_s));
  return 0;
}
