// Small read-only views of gumbo nodes shared by the selector engine and
// its callers: element tests, names and attributes.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>

#include "core/text/unicode.h"

namespace quarnel::parse::css {

// Element and template nodes are elements; a template's children are its
// contents, which are not part of the document tree.
inline bool is_element(const GumboNode* node) {
  return node != nullptr &&
         (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

// The element's local name as written for tags gumbo does not know, and
// lower-case for the others; compare it without regard to ASCII case.
std::string_view element_name(const GumboNode* element);

// The value of the attribute whose name equals `name` without regard to
// ASCII case, or null when there is none.
const GumboAttribute* find_attribute(const GumboNode* element, std::string_view name);

// The children of `node` in the document tree: none for a template.
inline const GumboVector* tree_children(const GumboNode* node) {
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  return nullptr;
}

// Every text node under `node` in document order (script and style text
// included, comments and template contents not), white space collapsed.
std::string element_text(const GumboNode* node);

// The text element_text collapses, gathered into `out` until `out` is cut
// or `visits` (counted down, one per node) runs out; false when the visits
// ran out before the end. The nodes are walked without recursion.
bool gather_element_text(const GumboNode* node, core::text::CollapsedText& out, std::size_t& visits);

bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace quarnel::parse::css
