/*
 * Writes a synthetic web site to disk from a SiteSpec, together with a manifest of what a crawler
 * should find there. generate_site first fixes the list of paths, then writes assets, pages,
 * sitemaps and robots.txt through one Writer, and the manifest last. All random choices come from
 * one seeded generator, so the same spec gives the same bytes as long as the order of draws stays
 * the same. read_site_manifest loads the manifest back, and nginx_config turns it into a server
 * configuration.
 */
#include "testing/site_generator.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quarnel::testing {

namespace fs = std::filesystem;

namespace {

// splitmix64: tiny, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Adds a fixed step to the state and scrambles a copy of it. Unsigned arithmetic wraps by
  // definition, so a seed gives the same sequence on every platform.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value from 0 to n - 1. With n of 0 it returns 0 without a draw, so the sequence does not
  // advance.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

// Order and length are part of the output: titles index this list by page number and the filler
// text by random draws, so an edit changes the generated sites.
constexpr const char* kWords[] = {
    "crawl", "garden", "river", "lantern", "copper", "meadow", "signal", "harbor", "violet",
    "orbit", "timber", "canvas", "marble", "echo", "summit", "willow", "pepper", "atlas",
    "cobalt", "ember", "fable", "glacier", "hollow", "island", "jasmine", "kernel", "ledger",
    "mosaic", "nectar", "opal", "prairie", "quartz", "raven", "saffron", "tundra", "umber"};

// A valid 1x1 PNG.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
    0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Groups pages by hundreds: page 0 is "/", page 7 is "/s0/p7.html" and page 250 is
// "/s2/p250.html".
std::string page_path(std::size_t i) {
  if (i == 0) return "/";
  return "/s" + std::to_string(i / 100) + "/p" + std::to_string(i) + ".html";
}

// The file that serves a path: "/" and folder paths serve index.html.
fs::path file_for(const fs::path& root, const std::string& path) {
  // Paths start with a slash, which must go: joining an absolute path to root would discard root.
  std::string relative = path.substr(1);
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  return root / relative;
}

// Writes files below one root, adds up their sizes, and keeps the text of a failure for the caller
// to fetch after write returned false.
class Writer {
 public:
  explicit Writer(fs::path root) : root_(std::move(root)) {}

  bool write(const std::string& path, const std::string& bytes) {
    fs::path file = file_for(root_, path);
    std::error_code ec;
    // The error is not looked at here: without the folder the file cannot be opened, and the check
    // after close reports that.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check after it also sees errors that show up only then.
    out.close();
    if (!out) {
      error_ = "cannot write " + file.string();
      return false;
    }
    total_ += bytes.size();
    return true;
  }

  const std::string& error() const { return error_; }
  std::size_t total() const { return total_; }

 private:
  fs::path root_;
  std::string error_;
  std::size_t total_ = 0;
};

// Reads each input character once, so the ampersands it writes itself are not escaped again.
std::string xml_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// The first failed write ends the run with its message and leaves the files written so far in
// place. Paths are listed before any page is rendered, because pages link to redirects, missing
// paths and private pages.
core::Result<SiteManifest, std::string> generate_site(const fs::path& dir, const SiteSpec& spec) {
  SiteManifest m;
  m.document_root = dir / "www";
  m.manifest_file = dir / "manifest.tsv";
  Random random(spec.seed);
  // There is at least the page "/", so n is a valid divisor and random.below(n) a valid page index
  // below.
  const std::size_t n = std::max<std::size_t>(spec.pages, 1);
  const std::size_t links = std::max<std::size_t>(spec.links_per_page, 1);
  // Half the links build a tree from "/", so every page is reachable; the rest
  // point anywhere.
  const std::size_t fanout = std::max<std::size_t>(links / 2, 1);

  for (std::size_t i = 0; i < n; ++i) m.pages.push_back(page_path(i));
  for (std::size_t k = 0; k < spec.private_pages; ++k) {
    m.private_pages.push_back("/private/p" + std::to_string(k) + ".html");
  }
  for (std::size_t k = 0; k < spec.redirects; ++k) {
    // Targets are drawn before any page is rendered, so another number of redirects shifts every
    // later draw.
    m.redirects.push_back({301, "/old/p" + std::to_string(k) + ".html", m.pages[random.below(n)]});
  }
  for (std::size_t k = 0; k < spec.missing; ++k) {
    m.missing.push_back("/gone/p" + std::to_string(k) + ".html");
  }
  for (std::size_t k = 0; k < std::min(spec.slow, n); ++k) {
    // Spreads the slow pages over the site: with 100 pages, k = 0 to 3 picks pages 3, 40, 77 and
    // 14. The delay is only recorded; the page itself is written like the others.
    m.slow.push_back({m.pages[(k * 37 + 3) % n], spec.slow_delay_ms});
  }
  // One image for every 20 pages but at least 4: 50 pages give 4, 200 pages give 10. The list is
  // thus never empty when pages pick from it.
  const std::size_t image_count = std::max<std::size_t>(4, n / 20);
  std::vector<std::string> images;
  for (std::size_t k = 0; k < image_count; ++k) images.push_back("/img/i" + std::to_string(k) + ".png");

  Writer writer(m.document_root);
  auto fail_with = [&]() -> core::Result<SiteManifest, std::string> {
    return core::fail(writer.error());
  };

  // Assets.
  const std::string png(reinterpret_cast<const char*>(kPng), sizeof kPng);
  for (const std::string& image : images) {
    if (!writer.write(image, png)) return fail_with();
    m.assets.push_back(image);
  }
  // The background image is kept out of the images list, so no page shows it in an img tag.
  if (!writer.write("/img/bg.png", png)) return fail_with();
  m.assets.push_back("/img/bg.png");
  if (!writer.write("/css/base.css", "body{margin:0;font-family:sans-serif}\n")) return fail_with();
  m.assets.push_back("/css/base.css");
  // CSS accepts @import only ahead of other rules. Both references are relative to /css/, and no
  // page names either target, so they are found only by reading this style sheet.
  if (!writer.write("/css/site.css",
                    "@import \"base.css\";\nbody{background:url(../img/bg.png)}\n"
                    "h1{color:#234}\n")) {
    return fail_with();
  }
  m.assets.push_back("/css/site.css");
  for (std::size_t k = 0; k < spec.scripts; ++k) {
    const std::string script = "/js/s" + std::to_string(k) + ".js";
    if (!writer.write(script, "document.documentElement.dataset.s" + std::to_string(k) + " = 1;\n")) {
      return fail_with();
    }
    m.assets.push_back(script);
  }

  // Which page links to each extra target: spread over the site.
  auto extra_links_of = [&](std::size_t i) {
    // The modulo gives every extra target exactly one page that links to it. With 100 pages,
    // redirect 1 is linked from page 8, missing path 0 from page 2 and private page 1 from page
    // 13.
    std::vector<std::string> extra;
    for (std::size_t k = 0; k < m.redirects.size(); ++k)
      if ((k * 7 + 1) % n == i) extra.push_back(m.redirects[k].from);
    for (std::size_t k = 0; k < m.missing.size(); ++k)
      if ((k * 11 + 2) % n == i) extra.push_back(m.missing[k]);
    for (std::size_t k = 0; k < m.private_pages.size(); ++k)
      if ((k * 13) % n == i) extra.push_back(m.private_pages[k]);
    return extra;
  };

  // Builds one page: head, optional product data, links, images, then filler text. It draws from
  // the shared generator, so the order of calls decides the bytes. Titles and targets go in
  // unescaped; those passed below hold only letters, digits, spaces, slashes and dots.
  auto render_page = [&](const std::string& path, const std::string& title,
                         const std::vector<std::string>& targets,
                         const std::vector<std::string>& page_images) {
    // The start page stays a plain page, while private pages do get product data.
    const bool product = spec.product_pages && path != "/";
    std::string html;
    html.reserve(spec.page_bytes + 2048);
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>";
    html += title;
    html += "</title>\n<meta name=\"description\" content=\"About ";
    html += title;
    html += "\">\n<link rel=\"stylesheet\" href=\"/css/site.css\">\n";
    if (spec.scripts > 0) {
      std::size_t pick = 0;
      // Picks the script by a hash of the path instead of a draw, so the random sequence is
      // untouched. "/" hashes to 47, which with 10 scripts means s7.
      for (unsigned char c : path) pick = pick * 31 + c;
      html += "<script src=\"/js/s" + std::to_string(pick % spec.scripts) + ".js\"></script>\n";
    }
    // Only product pages draw their numbers: other sites keep their bytes.
    std::string price, brand;
    if (product) {
      // Prices run from 5.00 to 1004.99. The two decimals are written one by one to keep a leading
      // zero: 12305 cents become "123.05".
      const std::uint64_t cents = 500 + random.below(100000);
      price = std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
      brand = std::string("Brand ") + kWords[random.below(std::size(kWords))];
      const std::string id = std::to_string(random.below(1000000000));
      html += "<script type=\"application/ld+json\">\n{\"@context\":\"https://schema.org\",\"@type\":\"Product\",";
      html += "\"name\":\"" + title + "\",\"description\":\"A " + kWords[random.below(std::size(kWords))] +
              " product for every day.\",";
      html += "\"image\":[\"https://cdn.example" + path + "-1.jpg\",\"https://cdn.example" + path + "-2.jpg\"],";
      html += "\"brand\":{\"@type\":\"Brand\",\"name\":\"" + brand + "\"},";
      // The id has at most 9 digits and is padded with zeros to 10, so the whole has 13: id 4321
      // gives 4000000004321. The min keeps the unsigned subtraction from wrapping.
      html += "\"gtin13\":\"400" + std::string(10 - std::min<std::size_t>(10, id.size()), '0') + id + "\",";
      html += "\"mpn\":\"M-" + id + "\",\"sku\":\"S-" + id + "\",";
      html += "\"material\":[\"cotton\",\"wool\"],\"color\":\"red\",\"size\":\"M\",\"category\":\"Clothing\",";
      html += "\"weight\":{\"value\":0.4,\"unitCode\":\"KGM\"},\"width\":{\"value\":30,\"unitCode\":\"CMT\"},";
      html += "\"height\":{\"value\":40,\"unitCode\":\"CMT\"},\"depth\":{\"value\":2,\"unitCode\":\"CMT\"},";
      html += "\"offers\":{\"@type\":\"Offer\",\"price\":\"" + price +
              "\",\"priceCurrency\":\"EUR\",\"availability\":\"https://schema.org/InStock\","
              "\"itemCondition\":\"https://schema.org/NewCondition\"},";
      html += "\"aggregateRating\":{\"@type\":\"AggregateRating\",\"ratingValue\":4.5,\"reviewCount\":" +
              std::to_string(random.below(500)) + "}}\n</script>\n";
    }
    html += "</head><body>\n<h1>";
    html += title;
    html += "</h1>\n";
    // Shows the same brand and price as the JSON block, so both ways of reading the page agree.
    if (product) html += "<p>By " + brand + ". Now " + price + " EUR.</p>\n";
    html += "<nav>\n";
    for (const std::string& target : targets) {
      html += "<a href=\"" + target + "\">" + target + "</a>\n";
    }
    html += "</nav>\n";
    for (const std::string& image : page_images) {
      html += "<img src=\"" + image + "\" alt=\"figure\" width=\"1\" height=\"1\">\n";
    }
    html += "<main>\n";
    // Adds whole paragraphs, so a page can end somewhat above page_bytes, and one already that
    // long gets no filler. Adding on the left avoids an unsigned subtraction that would wrap for a
    // small page_bytes.
    while (html.size() + 30 < spec.page_bytes) {
      html += "<p>";
      for (int w = 0; w < 12; ++w) {
        if (w) html += ' ';
        html += kWords[random.below(std::size(kWords))];
      }
      html += ".</p>\n";
    }
    html += "</main>\n</body></html>\n";
    return html;
  };

  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::string> targets;
    // The children of page i start at i * fanout + 1. With a fanout of 5, page 0 links to pages 1
    // to 5 and page 1 to pages 6 to 10; the test against n cuts the tree off at the last page.
    for (std::size_t c = i * fanout + 1; c <= i * fanout + fanout && c < n; ++c) {
      targets.push_back(m.pages[c]);
    }
    while (targets.size() < links) targets.push_back(m.pages[random.below(n)]);
    // Comes after the random fill, so these links are added on top of links_per_page instead of
    // taking the place of others.
    for (std::string& extra : extra_links_of(i)) targets.push_back(std::move(extra));
    std::vector<std::string> page_images;
    for (std::size_t k = 0; k < spec.images_per_page; ++k) {
      page_images.push_back(images[random.below(images.size())]);
    }
    // The words repeat every 36 pages: page 40 is titled "Page 40 copper".
    std::string title = "Page " + std::to_string(i) + " " + kWords[i % std::size(kWords)];
    if (!writer.write(m.pages[i], render_page(m.pages[i], title, targets, page_images))) {
      return fail_with();
    }
  }
  for (std::size_t k = 0; k < m.private_pages.size(); ++k) {
    std::string title = "Private " + std::to_string(k);
    // A private page links only to "/" and shows no images, so it leads a crawler to nothing new.
    if (!writer.write(m.private_pages[k], render_page(m.private_pages[k], title, {"/"}, {}))) {
      return fail_with();
    }
  }

  // Sitemaps: an index naming child sitemaps of the public pages.
  const std::size_t per_sitemap = std::max<std::size_t>(spec.urls_per_sitemap, 1);
  const std::string index_path = "/sitemap_index.xml";
  m.sitemaps.push_back(index_path);
  std::string index =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  // per_sitemap is at least 1, or this loop would not advance. 250 pages at 100 a sitemap give
  // children 0, 1 and 2 with 100, 100 and 50 URLs.
  for (std::size_t first = 0, k = 0; first < n; first += per_sitemap, ++k) {
    std::string child_path = "/sitemaps/sitemap-" + std::to_string(k) + ".xml";
    m.sitemaps.push_back(child_path);
    // base_url is joined directly to a path that starts with a slash, so it should not end in one.
    index += "  <sitemap><loc>" + xml_escape(spec.base_url + child_path) + "</loc></sitemap>\n";
    std::string child =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (std::size_t i = first; i < std::min(n, first + per_sitemap); ++i) {
      child += "  <url><loc>" + xml_escape(spec.base_url + m.pages[i]) +
               "</loc><lastmod>2024-01-01</lastmod><changefreq>weekly</changefreq>"
               "<priority>0.5</priority></url>\n";
    }
    child += "</urlset>\n";
    if (!writer.write(child_path, child)) return fail_with();
  }
  index += "</sitemapindex>\n";
  if (!writer.write(index_path, index)) return fail_with();
  // Pages link to private pages, yet this rule forbids the folder, so only a crawler that ignores
  // robots.txt requests them.
  if (!writer.write("/robots.txt", "User-agent: *\nDisallow: /private/\n\nSitemap: " +
                                       spec.base_url + index_path + "\n")) {
    return fail_with();
  }
  // Taken before the manifest is written through a stream of its own, so it counts the served
  // files only.
  m.total_bytes = writer.total();

  // The manifest, beside the document root so that it is not served.
  std::ostringstream out;
  // One record a line: a kind, then fields separated by tabs. read_site_manifest checks the number
  // of fields for each kind, so both functions must change together.
  for (const auto& p : m.pages) out << "page\t" << p << '\n';
  for (const auto& p : m.private_pages) out << "private\t" << p << '\n';
  for (const auto& p : m.assets) out << "asset\t" << p << '\n';
  for (const auto& p : m.sitemaps) out << "sitemap\t" << p << '\n';
  for (const auto& r : m.redirects) out << "redirect\t" << r.status << '\t' << r.from << '\t' << r.to << '\n';
  for (const auto& p : m.missing) out << "missing\t" << p << '\n';
  for (const auto& s : m.slow) out << "slow\t" << s.path << '\t' << s.delay_ms << '\n';
  std::ofstream manifest(m.manifest_file, std::ios::binary | std::ios::trunc);
  manifest << out.str();
  manifest.close();
  if (!manifest) return core::fail("cannot write " + m.manifest_file.string());
  return m;
}

// Rebuilds the lists from the records. The document root is not stored: it is taken to be "www"
// beside the manifest, as generate_site lays it out. The total size is not in the file and is not
// filled in here.
core::Result<SiteManifest, std::string> read_site_manifest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return core::fail("cannot read " + file.string());
  SiteManifest m;
  m.manifest_file = file;
  m.document_root = file.parent_path() / "www";
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    // Empty lines are counted too, so that an error names the true line of the file.
    ++number;
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      // Keeps empty fields and always yields at least one, so f[0] exists. A redirect line such as
      // 301, "/old/p0.html", "/" splits into 4 fields with its kind.
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    auto bad = [&]() -> core::Result<SiteManifest, std::string> {
      return core::fail(file.string() + ":" + std::to_string(number) + ": bad record");
    };
    try {
      if (f[0] == "page" && f.size() == 2) m.pages.push_back(f[1]);
      else if (f[0] == "private" && f.size() == 2) m.private_pages.push_back(f[1]);
      else if (f[0] == "asset" && f.size() == 2) m.assets.push_back(f[1]);
      else if (f[0] == "sitemap" && f.size() == 2) m.sitemaps.push_back(f[1]);
      else if (f[0] == "missing" && f.size() == 2) m.missing.push_back(f[1]);
      else if (f[0] == "redirect" && f.size() == 4) m.redirects.push_back({std::stoi(f[1]), f[2], f[3]});
      else if (f[0] == "slow" && f.size() == 3) m.slow.push_back({f[1], std::stoi(f[2])});
      else return bad();
    } catch (const std::exception&) {
      return bad();
    }
  }
  return m;
}

// Only redirects get rules of their own. Missing paths have no file below the root and so end in a
// 404, and the delays of slow pages are not expressed here.
std::string nginx_config(const SiteManifest& manifest, int port, const fs::path& scratch) {
  const std::string s = scratch.string();
  std::string c;
  // With the daemon off, nginx stays in the foreground, so the process that was started is the one
  // to wait for or stop.
  c += "daemon off;\nmaster_process on;\nworker_processes 4;\n";
  c += "pid " + s + "/nginx.pid;\nerror_log " + s + "/error.log warn;\n";
  c += "events { worker_connections 1024; }\n";
  c += "http {\n";
  c += "  access_log off;\n  etag off;\n  sendfile on;\n  tcp_nopush on;\n";
  c += "  keepalive_requests 100000;\n  default_type application/octet-stream;\n";
  c += "  types { text/html html; text/css css; image/png png; application/xml xml;"
       " text/plain txt; application/javascript js; }\n";
  // Points every temporary folder into scratch, because nginx's built-in locations may not be
  // writable for the user who runs it.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c += std::string("  ") + temp + "_temp_path " + s + "/" + temp + ";\n";
  }
  c += "  server {\n";
  c += "    listen 127.0.0.1:" + std::to_string(port) + ";\n";
  c += "    root " + manifest.document_root.string() + ";\n";
  c += "    index index.html;\n";
  for (const SiteRedirect& r : manifest.redirects) {
    // "location =" matches the exact path only, so no other path is redirected.
    c += "    location = " + r.from + " { return " + std::to_string(r.status) + " " + r.to + "; }\n";
  }
  c += "  }\n}\n";
  return c;
}

}  // namespace quarnel::testing
