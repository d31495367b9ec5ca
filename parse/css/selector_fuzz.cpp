// Selector text up to the first line feed, page HTML after it: parsing
// never crashes, and matching a parsed selector never does either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parse/css/html_document.h"
#include "parse/css/selector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  const std::string_view selector = input.substr(0, nl);
  auto list = quarnel::parse::css::parse_selector_list(selector);
  if (!list.ok() || nl == std::string_view::npos) return 0;
  // Small pages keep gumbo's tree building quick.
  const std::string_view html = input.substr(nl + 1, 64 * 1024);
  const quarnel::parse::css::HtmlDocument doc(html);
  (void)quarnel::parse::css::select_all(*list, doc.document());
  return 0;
}
