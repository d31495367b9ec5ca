/*
 * Parses selector text once into a list, then answers element tests from it. An engine error
 * passes through unchanged. The match context lives as long as the selector and is keyed by node
 * pointers, so use one compiled selector per document.
 */
#include "parse/content_selector.h"

#include "parse/css/selector.h"

namespace quarnel::parse {
namespace {

class CssContentSelector final : public ContentSelector {
 public:
  explicit CssContentSelector(css::SelectorList list) : list_(std::move(list)) {}
  bool matches(const GumboNode* element) const override {
    return css::matches(list_, element, &context_);
  }

 private:
  css::SelectorList list_;
  mutable css::MatchContext context_;  // one page, one thread
};

}  // namespace

core::Result<std::unique_ptr<ContentSelector>, std::string> compile_content_selector(
    std::string_view text) {
  auto list = css::parse_selector_list(text);
  if (!list) return core::fail(std::move(list).error());
  return std::unique_ptr<ContentSelector>(
      std::make_unique<CssContentSelector>(std::move(*list)));
}

}  // namespace quarnel::parse
