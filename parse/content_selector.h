// Content selectors: the CSS selector lists that restrict a page's content
// text. A small compound-selector matcher (type, #id, .class, [attr],
// [attr=value], universal, comma lists) stands in until the full selector
// engine is wired in behind the same two calls.
#pragma once

#include <gumbo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quarnel::parse {

class ContentSelector {
 public:
  virtual ~ContentSelector() = default;
  virtual bool matches(const GumboNode* element) const = 0;
};

// The parsed selector, or the error text for one the engine rejects.
core::Result<std::unique_ptr<ContentSelector>, std::string> compile_content_selector(
    std::string_view text);

}  // namespace quarnel::parse
