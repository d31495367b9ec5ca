#include "parse/dom.h"

#include "core/text/unicode.h"

namespace quarnel::parse {

std::optional<std::string_view> attribute(const GumboNode* element, const char* name) {
  if (!is_element(element)) return std::nullopt;
  const GumboAttribute* attr = gumbo_get_attribute(&element->v.element.attributes, name);
  if (attr == nullptr) return std::nullopt;
  return std::string_view(attr->value);
}

bool has_unknown_name(const GumboNode* node, std::string_view name) {
  if (!is_element(node) || node->v.element.tag != GUMBO_TAG_UNKNOWN) return false;
  GumboStringPiece piece = node->v.element.original_tag;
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
