// Content selectors: the CSS selector lists that restrict a page's content
// text, compiled by the selector engine and matched one element at a time.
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
