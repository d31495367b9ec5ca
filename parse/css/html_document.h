// A gumbo parse owned for its lifetime (tests and small callers).
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>

namespace quarnel::parse::css {

class HtmlDocument {
 public:
  explicit HtmlDocument(std::string_view html)
      : html_(html),
        output_(gumbo_parse_with_options(&kGumboDefaultOptions, html_.data(), html_.size())) {}
  ~HtmlDocument() { gumbo_destroy_output(&kGumboDefaultOptions, output_); }
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  const GumboNode* document() const { return output_->document; }
  const GumboNode* root() const { return output_->root; }

 private:
  std::string html_;  // gumbo's nodes point into it
  GumboOutput* output_;
};

}  // namespace quarnel::parse::css
