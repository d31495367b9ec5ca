// The fixture shop of the card tests (export/cards/testdata/shop): its
// routes, served on loopback for a real crawl, or parsed straight into the
// page records such a crawl stores.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/page_record.h"
#include "parse/parse_page.h"
#include "testing/fixture_server.h"

namespace quarnel::exporting::cards::testing {

// The status decides what the last field means: a file name under shop_dir for 200, a Location
// value for 3xx, and nothing for other codes.
struct ShopRoute {
  std::string target;  // path and query as sent
  int status = 200;
  std::string file_or_location;
};

inline std::filesystem::path shop_dir() {
  return std::filesystem::path(QUARNEL_SOURCE_DIR) / "export/cards/testdata/shop";
}

// Binary mode keeps the bytes as stored, line ends included. A file that cannot be opened gives an
// empty string, not an error.
inline std::string shop_file(const std::string& name) {
  std::ifstream in(shop_dir() / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<ShopRoute> shop_routes() {
  std::vector<ShopRoute> routes;
  std::istringstream in(shop_file("routes.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ShopRoute r;
    std::istringstream fields(line);
    std::string status;
    std::getline(fields, r.target, '\t');
    std::getline(fields, status, '\t');
    std::getline(fields, r.file_or_location, '\t');
    // A missing or non-numeric status makes std::stoi throw, while a missing last field just
    // leaves file_or_location empty.
    r.status = std::stoi(status);
    routes.push_back(std::move(r));
  }
  return routes;
}

// Every route answered by the server, queries told apart.
inline void serve_shop(quarnel::testing::FixtureServer& server) {
  // The server keeps the handler after this function returns, so the routes live in a shared_ptr
  // that every copy of the handler co-owns. Page files are read again on each request that answers
  // 200.
  auto routes = std::make_shared<std::vector<ShopRoute>>(shop_routes());
  server.set_fallback([routes](const quarnel::testing::Request& request) {
    for (const ShopRoute& r : *routes) {
      // The whole target is compared, so "/p?a=1" and "/p?a=2" are separate routes; among
      // duplicates the first one listed wins.
      if (r.target != request.target) continue;
      if (r.status == 200) return quarnel::testing::Response::html(shop_file(r.file_or_location));
      if (r.status >= 300 && r.status < 400) {
        auto response = quarnel::testing::Response::empty(r.status);
        response.headers.emplace_back("Location", r.file_or_location);
        return response;
      }
      return quarnel::testing::Response::text(r.status, "gone");
    }
    return quarnel::testing::Response::text(404, "not found");
  });
}

// The records a crawl of the shop at `origin` keeps, plus an external page
// and an image, in route order.
inline std::vector<core::PageRecord> shop_records(const std::string& origin = "https://shop.example") {
  std::vector<core::PageRecord> records;
  const core::CrawlConfig config = core::default_crawl_config();
  auto record = [&](const std::string& url, int status, bool internal) {
    core::PageRecord r;
    r.url = url;
    r.is_internal = internal;
    r.resource_type = core::ResourceType::html;
    r.fetch.url = url;
    r.fetch.final_url = url;
    r.fetch.status = static_cast<std::uint16_t>(status);
    r.fetch.content_type = "text/html";
    return r;
  };
  auto parsed = [&](core::PageRecord r, const std::string& html) {
    // The body has to be in place before parse_page runs, because the parser is handed the fetch
    // result and not `html`.
    r.fetch.body.assign(html.begin(), html.end());
    r.data = parse::parse_page(r.fetch, config);
    if (r.data->directives.noindex) {
      r.indexability = core::Indexability::non_indexable;
      r.indexability_reason = "noindex";
    }
    return r;
  };
  // Only 200 routes get a body and parsed data. A redirect or error route keeps its status alone;
  // the Location from the route list is not put into the record.
  for (const ShopRoute& route : shop_routes()) {
    core::PageRecord r = record(origin + route.target, route.status, true);
    if (route.status == 200) {
      records.push_back(parsed(std::move(r), shop_file(route.file_or_location)));
    } else {
      records.push_back(std::move(r));
    }
  }
  // This page has a host of its own whatever `origin` is, and is parsed like the shop's pages.
  records.push_back(parsed(record("https://other.example/p", 200, false), shop_file("x.html")));
  // The helper fills in HTML defaults, so both the resource type and the content type are
  // replaced; no body is stored.
  core::PageRecord image = record(origin + "/img/logo.png", 200, true);
  image.resource_type = core::ResourceType::image;
  image.fetch.content_type = "image/png";
  records.push_back(std::move(image));
  return records;
}

}  // namespace quarnel::exporting::cards::testing
