// Reading gumbo's tree: element tests, attribute lookup, text collection and
// an iterative walk (pages nest far deeper than a thread's stack allows
// recursion). Template contents are not part of the tree the walks see, as
// in the DOM.
#pragma once

#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::parse {

inline bool is_element(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}
inline bool is_text(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}
inline bool is_html_element(const GumboNode* node) {
  return is_element(node) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}
// An element of the HTML namespace with this tag.
inline bool is_html_tag(const GumboNode* node, GumboTag tag) {
  return is_html_element(node) && node->v.element.tag == tag;
}
inline GumboTag tag_of(const GumboNode* node) {
  return is_element(node) ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
}

// For the few names gumbo has no tag for (dialog, picture): whether an
// element of an unknown tag has this lower-case name.
bool has_unknown_name(const GumboNode* node, std::string_view name);

// The attribute's value, absent when the element has no such attribute.
// Names are the lower-case names the tokenizer delivers.
std::optional<std::string_view> attribute(const GumboNode* element, const char* name);
inline bool has_attribute(const GumboNode* element, const char* name) {
  return attribute(element, name).has_value();
}

// The children the walks visit: none for template contents and text.
inline const GumboVector* children_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  return nullptr;
}

// Whether an ancestor element (the node itself excluded) has this tag.
bool has_ancestor(const GumboNode* node, GumboTag tag);

// Every text node under `node` in document order, joined as they are.
std::string collect_text(const GumboNode* node);
// collect_text, collapsed.
std::string element_text(const GumboNode* node);

// The first descendant element with `tag` in document order, or null.
const GumboNode* first_descendant(const GumboNode* node, GumboTag tag);

// Pre-order walk with an event after each element's children. `enter`
// returns false to pass over the node's subtree (its `leave` is then not
// called either).
template <typename Enter, typename Leave>
void walk(const GumboNode* start, Enter&& enter, Leave&& leave) {
  struct Frame {
    const GumboNode* node;
    unsigned next;
  };
  std::vector<Frame> stack;
  if (!enter(start)) return;
  stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const GumboVector* kids = children_of(top.node);
    if (kids != nullptr && top.next < kids->length) {
      const auto* child = static_cast<const GumboNode*>(kids->data[top.next++]);
      if (enter(child)) stack.push_back({child, 0});
      continue;
    }
    const GumboNode* done = top.node;
    stack.pop_back();
    leave(done);
  }
}

template <typename Visit>
void walk_pre_order(const GumboNode* start, Visit&& visit) {
  std::vector<const GumboNode*> stack{start};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    visit(node);
    if (const GumboVector* kids = children_of(node)) {
      for (unsigned i = kids->length; i > 0; --i) {
        stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
      }
    }
  }
}

}  // namespace quarnel::parse
