/*
 * Reads names, attributes and text out of gumbo nodes without changing them. Text gathering goes
 * through tree_children, so it skips template contents just as matching does, and it keeps its own
 * stack so deep pages do not use up the call stack.
 */
#include "parse/css/gumbo_node.h"

#include <cstring>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::parse::css {

bool ascii_iequals(std::string_view a, std::string_view b) { return core::text::ascii_iequals(a, b); }

std::string_view element_name(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  // The original tag text: "<name ...>"; the name ends at white space, "/"
  // or ">".
  std::string_view raw(e.original_tag.data ? e.original_tag.data : "", e.original_tag.length);
  if (!raw.empty() && raw.front() == '<') raw.remove_prefix(1);
  if (!raw.empty() && raw.front() == '/') raw.remove_prefix(1);
  // strchr also finds the terminator of its set, so a NUL byte ends the name too.
  std::size_t end = 0;
  while (end < raw.size() && std::strchr(" \t\n\f\r/>", raw[end]) == nullptr) ++end;
  return raw.substr(0, end);
}

const GumboAttribute* find_attribute(const GumboNode* element, std::string_view name) {
  const GumboVector& attrs = element->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const auto* attr = static_cast<const GumboAttribute*>(attrs.data[i]);
    if (ascii_iequals(attr->name, name)) return attr;
  }
  return nullptr;
}

std::string element_text(const GumboNode* node) {
  core::text::CollapsedText text;
  // The largest size_t serves as a budget no real tree can use up.
  std::size_t visits = static_cast<std::size_t>(-1);
  gather_element_text(node, text, visits);
  return text.take();
}

bool gather_element_text(const GumboNode* node, core::text::CollapsedText& out, std::size_t& visits) {
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    if (visits == 0) return false;
    --visits;
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
        n->type == GUMBO_NODE_CDATA) {
      // A full output counts as success; false is kept for running out of visits.
      if (n->v.text.text && !out.append(n->v.text.text)) return true;
      continue;
    }
    if (const GumboVector* kids = tree_children(n)) {
      // Pushed last to first, so the first child is popped first and text comes out in document
      // order.
      for (unsigned i = kids->length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
    }
  }
  return true;
}

}  // namespace quarnel::parse::css
