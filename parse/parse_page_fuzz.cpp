// parse_page over arbitrary bytes: the first byte picks how the page
// arrives (body with or without a content type, or rendered HTML), the rest
// is the page. It must never crash, and the tree it builds stays bounded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config/crawl_config.h"
#include "core/records/fetch_result.h"
#include "parse/parse_log.h"
#include "parse/parse_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quarnel::core::CrawlConfig config = [] {
    quarnel::core::CrawlConfig c;
    c.max_links_per_page = 50;
    c.content_include_selectors = {"main, article", "div.content"};
    return c;
  }();
  quarnel::parse::ScopedLogCapture quiet([](quarnel::parse::LogLevel, std::string_view) {});
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  quarnel::core::FetchResult fetch;
  fetch.url = "http://fuzz.test/a/b";
  if (mode & 1) fetch.final_url = "https://fuzz.test/c/";
  switch (mode % 4) {
    case 0:
      fetch.body.assign(data, data + size);
      break;
    case 1:
      fetch.body.assign(data, data + size);
      fetch.content_type = "text/html; charset=shift_jis";
      break;
    case 2:
      fetch.rendered_html = std::string(reinterpret_cast<const char*>(data), size);
      break;
    default:
      fetch.body.assign(data, data + size);
      fetch.headers = {{"Link", "</x>; rel=canonical, </y>; rel=alternate; hreflang=de"},
                       {"X-Robots-Tag", "googlebot: noindex"},
                       {"Refresh", "0; url=/z"}};
      break;
  }
  (void)quarnel::parse::parse_page(fetch, config);
  return 0;
}
