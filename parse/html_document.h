// One parsed HTML document: the WHATWG tree that gumbo builds, held in an
// arena that is dropped whole (gumbo's own destroy recurses on depth).
//
// Two adjustments make the tree what a browser with scripting on builds:
// noscript contents are raw text (gumbo parses them as markup, which also
// breaks a head holding a tracking pixel out into the body), and no element
// nests deeper than MAX_TREE_DEPTH (deeper subtrees are dropped, a last guard
// behind the nesting cut that runs on the text).
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace quarnel::parse {

// Elements counted from the html element (depth 1); the nesting cut's limit
// plus html, body and the few elements the builder adds on its own.
inline constexpr std::size_t MAX_TREE_DEPTH = 3000 + 8;

class HtmlDocument {
 public:
  // Never fails: any text gives a document with html, head and body.
  static HtmlDocument parse(std::string_view html);

  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  ~HtmlDocument();

  const GumboNode* document() const;
  const GumboNode* root() const;  // the html element
  // The memory the tree takes from the system, about what gumbo asks for.
  std::size_t tree_bytes() const;

 private:
  struct State;
  explicit HtmlDocument(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quarnel::parse
