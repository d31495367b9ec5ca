#include "parse/html_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

namespace quarnel::parse {
namespace {

// What gumbo itself asks for at most while it builds the tree of `html`.
std::size_t gumbo_peak_bytes(const std::string& html) {
  struct Count {
    std::unordered_map<void*, std::size_t> live;
    std::size_t now = 0, peak = 0;
  } count;
  GumboOptions options = kGumboDefaultOptions;
  options.userdata = &count;
  options.max_errors = 0;
  options.allocator = [](void* data, std::size_t size) {
    auto& c = *static_cast<Count*>(data);
    void* p = std::malloc(size);
    c.live[p] = size;
    c.now += size;
    c.peak = std::max(c.peak, c.now);
    return p;
  };
  options.deallocator = [](void* data, void* p) {
    auto& c = *static_cast<Count*>(data);
    if (auto it = c.live.find(p); it != c.live.end()) {
      c.now -= it->second;
      c.live.erase(it);
    }
    std::free(p);
  };
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  gumbo_destroy_output(&options, output);
  return count.peak;
}

// A page of many small elements is the tree's worst case: its nodes and
// attributes take about what gumbo asks for, not the next power of two
// and a header for each (which doubled a large page's tree).
TEST(HtmlDocument, ATreeOfManyElementsTakesAboutWhatItsNodesNeed) {
  std::string html = "<html><body>";
  for (int i = 0; i < 20000; ++i) {
    html += "<div class=\"c" + std::to_string(i % 7) + "\"><span>word</span><a href=\"/p" + std::to_string(i) +
            "\">l</a></div>\n";
  }
  html += "</body></html>";
  const HtmlDocument document = HtmlDocument::parse(html);
  const std::size_t needed = gumbo_peak_bytes(html);
  EXPECT_LT(document.tree_bytes(), needed + needed / 4) << document.tree_bytes() << " for " << needed;
}

}  // namespace
}  // namespace quarnel::parse
