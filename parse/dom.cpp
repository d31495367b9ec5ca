/*
 * Answers questions about single nodes of gumbo's tree and gathers the text below them. The
 * lookups read one node or climb its parent links, while text collection and the descendant search
 * run on the iterative walks of the header, so none of them recurses. No state is kept between
 * calls, and attribute values come back as views into the tree, which must outlive them.
 */
#include "parse/dom.h"

#include "core/text/unicode.h"

namespace quarnel::parse {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// strcasecmp(a, b) == 0 as gumbo_get_attribute compares names, without a
// library call for each attribute: most differ in their first byte.
bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
    // Both bytes are equal here, so one test finds the end of both names; a shorter name has
    // already differed at its terminator.
    if (*a == '\0') return true;
  }
}

}  // namespace

std::optional<std::string_view> attribute(const GumboNode* element, const char* name) {
  if (!is_element(element)) return std::nullopt;
  const GumboVector& attrs = element->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const auto* attr = static_cast<const GumboAttribute*>(attrs.data[i]);
    if (same_name(attr->name, name)) return std::string_view(attr->value);
  }
  return std::nullopt;
}

bool has_unknown_name(const GumboNode* node, std::string_view name) {
  if (!is_element(node) || node->v.element.tag != GUMBO_TAG_UNKNOWN) return false;
  GumboStringPiece piece = node->v.element.original_tag;
  // Cuts the raw tag text down to its name, on a local copy, so the node keeps its source text;
  // <Dialog open> leaves Dialog, which the loop lowers before comparing.
  gumbo_tag_from_original_text(&piece);
  if (piece.length != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = piece.data[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

bool has_ancestor(const GumboNode* node, GumboTag tag) {
  for (const GumboNode* p = node->parent; p != nullptr; p = p->parent) {
    if (is_element(p) && p->v.element.tag == tag) return true;
  }
  return false;
}

std::string collect_text(const GumboNode* node) {
  std::string out;
  walk_pre_order(node, [&out](const GumboNode* n) {
    if (is_text(n)) out += n->v.text.text;
  });
  return out;
}

std::string element_text(const GumboNode* node) {
  return core::text::collapse_white_space(collect_text(node));
}

const GumboNode* first_descendant(const GumboNode* node, GumboTag tag) {
  const GumboNode* found = nullptr;
  walk(
      node,
      [&](const GumboNode* n) {
        // Once a match is found, the remaining siblings are refused too, so the walk runs out
        // without going deeper.
        if (found != nullptr) return false;
        if (n != node && is_element(n) && n->v.element.tag == tag) {
          found = n;
          return false;
        }
        return true;
      },
      [](const GumboNode*) {});
  return found;
}

}  // namespace quarnel::parse
