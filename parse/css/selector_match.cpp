// Matching runs right to left: the last compound is tested on the element,
// then combinators walk to parents and earlier siblings by their pointers.
// Failed matches report how far the walk may restart, so a selector such as
// "a b > c d" costs at most a walk per combinator, not a search over every
// combination of ancestors.
#include <string>

#include "parse/css/gumbo_node.h"
#include "parse/css/selector.h"

namespace quarnel::parse::css {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool equal(std::string_view a, std::string_view b, bool ignore_case) {
  return ignore_case ? ascii_iequals(a, b) : a == b;
}

bool starts_with(std::string_view s, std::string_view p, bool ic) {
  return s.size() >= p.size() && equal(s.substr(0, p.size()), p, ic);
}

bool ends_with(std::string_view s, std::string_view p, bool ic) {
  return s.size() >= p.size() && equal(s.substr(s.size() - p.size()), p, ic);
}

// Adding p.size() to i, rather than subtracting it from s.size(), avoids unsigned wrap-around when
// p is longer than s.
bool contains(std::string_view s, std::string_view p, bool ic) {
  if (!ic) return s.find(p) != std::string_view::npos;
  for (std::size_t i = 0; i + p.size() <= s.size(); ++i) {
    if (ascii_iequals(s.substr(i, p.size()), p)) return true;
  }
  return false;
}

// Whether the ASCII-white-space-separated tokens of `list` include `token`.
bool has_token(std::string_view list, std::string_view token, bool ic) {
  // Each round skips white space, then takes the run i..j. For "item  first" the runs are "item"
  // and "first". Trailing white space leaves j equal to i, and that empty run is not compared.
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_ascii_space(list[i])) ++i;
    std::size_t j = i;
    while (j < list.size() && !is_ascii_space(list[j])) ++j;
    if (j > i && equal(list.substr(i, j - i), token, ic)) return true;
    i = j;
  }
  return false;
}

// Null for the root element, whose parent is the document node; this is what ends the ancestor
// walks.
const GumboNode* parent_element(const GumboNode* el) {
  const GumboNode* p = el->parent;
  return is_element(p) ? p : nullptr;
}

// Null without a parent and also for the children of a template, as tree_children hides them. The
// root element's siblings are the document's children.
const GumboVector* siblings(const GumboNode* el) {
  const GumboNode* p = el->parent;
  return p ? tree_children(p) : nullptr;
}

// The element's index in its parent's children (gumbo keeps it; checked in
// case a tree was edited).
std::size_t index_of(const GumboVector& kids, const GumboNode* el) {
  const std::size_t i = el->index_within_parent;
  if (i < kids.length && kids.data[i] == el) return i;
  for (std::size_t k = 0; k < kids.length; ++k) {
    if (kids.data[k] == el) return k;
  }
  return kids.length;
}

const GumboNode* previous_element(const GumboNode* el) {
  const GumboVector* kids = siblings(el);
  if (!kids) return nullptr;
  for (std::size_t i = index_of(*kids, el); i-- > 0;) {
    const auto* n = static_cast<const GumboNode*>(kids->data[i]);
    if (is_element(n)) return n;
  }
  return nullptr;
}

// Tags gumbo does not know all share one tag value, so only their names tell them apart.
// positions_of builds its keys by the same rule; the two have to stay in step, or cached and
// counted positions would differ.
bool same_type(const GumboNode* a, const GumboNode* b) {
  if (a->v.element.tag_namespace != b->v.element.tag_namespace) return false;
  if (a->v.element.tag != b->v.element.tag) return false;
  return a->v.element.tag != GUMBO_TAG_UNKNOWN || ascii_iequals(element_name(a), element_name(b));
}

// 1-based position among element siblings, counted from the start or the
// end, optionally only among those of the same type.
std::int64_t position(const GumboNode* el, bool from_end, bool of_type, MatchContext* context) {
  const GumboVector* kids = siblings(el);
  // An element without a sibling list counts as the first, last and only one.
  if (!kids) return 1;
  const std::size_t at = index_of(*kids, el);
  if (context) {
    const MatchContext::Positions& p = context->positions_of(el->parent);
    // An index outside the cached vectors falls through to direct counting, which is also the path
    // taken without a context.
    if (at < p.first.size()) {
      return of_type ? (from_end ? p.last_of_type[at] : p.first_of_type[at])
                     : (from_end ? p.last[at] : p.first[at]);
    }
  }
  std::int64_t pos = 1;
  if (!from_end) {
    for (std::size_t i = 0; i < at; ++i) {
      const auto* n = static_cast<const GumboNode*>(kids->data[i]);
      if (is_element(n) && (!of_type || same_type(n, el))) ++pos;
    }
  } else {
    for (std::size_t i = at + 1; i < kids->length; ++i) {
      const auto* n = static_cast<const GumboNode*>(kids->data[i]);
      if (is_element(n) && (!of_type || same_type(n, el))) ++pos;
    }
  }
  return pos;
}

// Whether pos equals a*n+b for some n >= 0. For 3n+1 at 7, diff is 6, the quotient 2 and the
// remainder 0: a match. For -n+3 at 4, diff is 1 and the quotient -1: no match. Division truncates
// towards zero, so for 2n+5 at 4 the quotient of -1 and 2 is 0, and it is the remainder, -1, that
// rejects it.
bool nth(std::int64_t a, std::int64_t b, std::int64_t pos) {
  if (a == 0) return pos == b;
  const std::int64_t diff = pos - b;
  return diff / a >= 0 && diff % a == 0;
}

bool is_html(const GumboNode* el, GumboTag tag) {
  return el->v.element.tag == tag && el->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool has_attr(const GumboNode* el, std::string_view name) {
  return find_attribute(el, name) != nullptr;
}

bool is_form_control(const GumboNode* el) {
  return is_html(el, GUMBO_TAG_BUTTON) || is_html(el, GUMBO_TAG_INPUT) ||
         is_html(el, GUMBO_TAG_SELECT) || is_html(el, GUMBO_TAG_TEXTAREA);
}

bool can_be_disabled(const GumboNode* el) {
  return is_form_control(el) || is_html(el, GUMBO_TAG_FIELDSET) ||
         is_html(el, GUMBO_TAG_OPTGROUP) || is_html(el, GUMBO_TAG_OPTION);
}

// The first legend child of a fieldset, or null.
const GumboNode* first_legend(const GumboNode* fieldset) {
  const GumboVector& kids = fieldset->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    const auto* n = static_cast<const GumboNode*>(kids.data[i]);
    if (is_element(n) && is_html(n, GUMBO_TAG_LEGEND)) return n;
  }
  return nullptr;
}

bool is_disabled(const GumboNode* el) {
  if (!can_be_disabled(el)) return false;
  if (has_attr(el, "disabled")) return true;
  // An option takes its state from an optgroup only when that is its direct parent; a disabled
  // fieldset further out does not count for it.
  if (is_html(el, GUMBO_TAG_OPTION)) {
    const GumboNode* p = parent_element(el);
    return p && is_html(p, GUMBO_TAG_OPTGROUP) && has_attr(p, "disabled");
  }
  if (is_html(el, GUMBO_TAG_OPTGROUP)) return false;
  // A control inside a disabled fieldset, unless inside its first legend.
  const GumboNode* child = el;
  // child trails p by one step, so it is the child of p through which el is reached. Comparing it
  // with the first legend therefore tells whether el lies inside that legend. An exempt fieldset
  // does not end the walk: one further out may still disable the control. Without a legend the
  // comparison is with null, and the exemption never applies.
  for (const GumboNode* p = parent_element(el); p; child = p, p = parent_element(p)) {
    if (is_html(p, GUMBO_TAG_FIELDSET) && has_attr(p, "disabled") && child != first_legend(p)) {
      return true;
    }
  }
  return false;
}

// Reads the markup only: an option needs its own selected attribute, and checked counts only on
// inputs of type checkbox or radio.
bool is_checked(const GumboNode* el) {
  if (is_html(el, GUMBO_TAG_OPTION)) return has_attr(el, "selected");
  if (!is_html(el, GUMBO_TAG_INPUT) || !has_attr(el, "checked")) return false;
  const GumboAttribute* type = find_attribute(el, "type");
  return type && (ascii_iequals(type->value, "checkbox") || ascii_iequals(type->value, "radio"));
}

// The nearest element with a language attribute decides, even when it says no: a span with lang
// "fr" inside a "de-CH" footer does not match "de". On one element lang goes before xml:lang. The
// hyphen test lets "de" match "de-CH" but not "den".
bool lang_matches(const GumboNode* el, std::string_view want) {
  for (const GumboNode* e = el; e; e = parent_element(e)) {
    const GumboAttribute* lang = find_attribute(e, "lang");
    if (!lang) lang = find_attribute(e, "xml:lang");
    if (!lang) continue;
    const std::string_view v = lang->value;
    return ascii_iequals(v, want) ||
           (v.size() > want.size() && v[want.size()] == '-' && starts_with(v, want, true));
  }
  return false;
}

// Comments do not count as content, but white space does. A template is empty whatever it holds,
// because it has no children in the document tree.
bool is_empty(const GumboNode* el) {
  const GumboVector* kids = tree_children(el);
  if (!kids) return true;
  for (unsigned i = 0; i < kids->length; ++i) {
    const auto* n = static_cast<const GumboNode*>(kids->data[i]);
    if (is_element(n)) return false;
    if ((n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
         n->type == GUMBO_NODE_CDATA) &&
        n->v.text.text && n->v.text.text[0] != '\0') {
      return false;
    }
  }
  return true;
}

bool attr_matches(const AttrTest& t, const GumboNode* el) {
  const GumboAttribute* attr = find_attribute(el, t.name);
  if (!attr) return false;
  const std::string_view v = attr->value;
  const std::string_view want = t.value;
  const bool ic = t.ignore_case;
  switch (t.op) {
    case AttrOp::exists:
      return true;
    case AttrOp::equals:
      return equal(v, want, ic);
    case AttrOp::includes:
      // A value with white space can never be a single token, so [data-kind~='news item'] fails
      // even on an attribute with exactly that text.
      for (char c : want) {
        if (is_ascii_space(c)) return false;
      }
      return !want.empty() && has_token(v, want, ic);
    case AttrOp::dash:
      // "en" matches "en" and "en-US" but not "english": the value has to end there or go on with
      // a hyphen.
      return equal(v, want, ic) ||
             (v.size() > want.size() && v[want.size()] == '-' && starts_with(v, want, ic));
    case AttrOp::prefix:
      // Every string starts with the empty string, ends with it and contains it, so without this
      // check [href^=''] would match any element with an href. The next two cases need it for the
      // same reason.
      return !want.empty() && starts_with(v, want, ic);
    case AttrOp::suffix:
      return !want.empty() && ends_with(v, want, ic);
    case AttrOp::substring:
      return !want.empty() && contains(v, want, ic);
  }
  return false;
}

bool pseudo_matches(const PseudoTest& t, const GumboNode* el, MatchContext* cx) {
  switch (t.kind) {
    case PseudoKind::root:
      // Decided by the parent's type and not by tag name, so it does not depend on the element
      // being html.
      return el->parent && el->parent->type == GUMBO_NODE_DOCUMENT;
    case PseudoKind::empty:
      return is_empty(el);
    case PseudoKind::first_child:
      return position(el, false, false, cx) == 1;
    case PseudoKind::last_child:
      return position(el, true, false, cx) == 1;
    case PseudoKind::only_child:
      return position(el, false, false, cx) == 1 && position(el, true, false, cx) == 1;
    case PseudoKind::first_of_type:
      return position(el, false, true, cx) == 1;
    case PseudoKind::last_of_type:
      return position(el, true, true, cx) == 1;
    case PseudoKind::only_of_type:
      return position(el, false, true, cx) == 1 && position(el, true, true, cx) == 1;
    case PseudoKind::nth_child:
      return nth(t.a, t.b, position(el, false, false, cx));
    case PseudoKind::nth_last_child:
      return nth(t.a, t.b, position(el, true, false, cx));
    case PseudoKind::nth_of_type:
      return nth(t.a, t.b, position(el, false, true, cx));
    case PseudoKind::nth_last_of_type:
      return nth(t.a, t.b, position(el, true, true, cx));
    case PseudoKind::link:
      return (is_html(el, GUMBO_TAG_A) || is_html(el, GUMBO_TAG_AREA)) && has_attr(el, "href");
    case PseudoKind::checked:
      return is_checked(el);
    case PseudoKind::disabled:
      return is_disabled(el);
    case PseudoKind::enabled:
      // Not simply the opposite of disabled: a div can be neither, so both fail for it.
      return can_be_disabled(el) && !is_disabled(el);
    case PseudoKind::lang:
      return lang_matches(el, t.lang);
    case PseudoKind::never:
      return false;
    case PseudoKind::not_:
      // The nested list is matched with the same context, so it shares the position cache and
      // draws on the same work budget.
      return !matches(*t.list, el, cx);
    case PseudoKind::is:
      return matches(*t.list, el, cx);
  }
  return false;
}

// All parts have to hold. Pseudo-classes come last, so sibling positions and nested lists are
// worked out only for elements that passed the type, id, class and attribute tests.
bool compound_matches(const Compound& c, const GumboNode* el, MatchContext* cx) {
  if (cx && !cx->take_test()) return false;
  if (!c.type.empty() && !ascii_iequals(element_name(el), c.type)) return false;
  if (!c.ids.empty()) {
    const GumboAttribute* id = find_attribute(el, "id");
    if (!id) return false;
    // Every id is compared with the whole attribute value, so a compound with two different ids
    // matches nothing.
    for (const std::string& want : c.ids) {
      if (want != id->value) return false;
    }
  }
  if (!c.classes.empty()) {
    const GumboAttribute* cls = find_attribute(el, "class");
    if (!cls) return false;
    for (const std::string& want : c.classes) {
      if (!has_token(cls->value, want, false)) return false;
    }
  }
  for (const AttrTest& a : c.attrs) {
    if (!attr_matches(a, el)) return false;
  }
  for (const PseudoTest& p : c.pseudos) {
    if (!pseudo_matches(p, el, cx)) return false;
  }
  return true;
}

enum class Outcome {
  matched,
  restart_from_later_sibling,  // this element failed; a later sibling may do
  restart_from_descendant,     // give up up to the nearest descendant combinator
  failed_globally,             // no element further out can match
};

// Matches compounds[0..idx] with el in place of compounds[idx], going one compound left per call,
// so recursion is as deep as the selector is long, not the page. For "a b > c d", a c whose parent
// is not b makes the walk try the next ancestor of d. If b fits but no a lies above it, the search
// ends, since ancestors further out have even fewer ancestors of their own.
Outcome match_from(const ComplexSelector& s, std::size_t idx, const GumboNode* el,
                   MatchContext* cx) {
  if (!compound_matches(s.compounds[idx], el, cx)) return Outcome::restart_from_later_sibling;
  if (idx == 0) return Outcome::matched;
  const Combinator comb = s.combinators[idx - 1];
  const bool sibling = comb == Combinator::next_sibling || comb == Combinator::later_sibling;
  // Running out of siblings rules out this parent only, and an ancestor may have other siblings to
  // offer. Running out of ancestors is final.
  const Outcome none_left = sibling ? Outcome::restart_from_descendant : Outcome::failed_globally;
  const GumboNode* next = el;
  for (;;) {
    next = sibling ? previous_element(next) : parent_element(next);
    if (!next) return none_left;
    const Outcome r = match_from(s, idx - 1, next, cx);
    // A next-sibling step has just one candidate, so its result goes straight back, and a
    // combinator further right decides whether to go on.
    if (r == Outcome::matched || r == Outcome::failed_globally ||
        comb == Combinator::next_sibling) {
      return r;
    }
    // The only parent has failed, and the siblings of el share that parent, so trying them would
    // repeat the same test. Only another ancestor level can help.
    if (comb == Combinator::child) return Outcome::restart_from_descendant;
    // Earlier siblings have the same ancestors and would fail the same way. A descendant step
    // takes neither exit and goes on to the next ancestor.
    if (r == Outcome::restart_from_descendant && comb == Combinator::later_sibling) return r;
  }
}

}  // namespace

// The first call for a parent fills the vectors and later calls return them unchanged, so the
// children may not change while the context is in use. The reference stays valid when other
// parents are added, as unordered_map does not move its elements.
const MatchContext::Positions& MatchContext::positions_of(const GumboNode* parent) {
  auto [it, fresh] = cache_.try_emplace(parent);
  Positions& p = it->second;
  if (!fresh) return p;
  const GumboVector* kids = tree_children(parent);
  const std::size_t n = kids ? kids->length : 0;
  // Zero marks children that are not elements, as real positions start at 1; the second pass skips
  // them by it.
  p.first.assign(n, 0);
  p.last.assign(n, 0);
  p.first_of_type.assign(n, 0);
  p.last_of_type.assign(n, 0);
  // Types as keys: namespace and tag, plus the lower-cased name of tags
  // gumbo does not know.
  std::unordered_map<std::string, std::uint32_t> seen;
  // Keys are kept because positions from the end need the totals per type, which are known only
  // after the first pass.
  std::vector<std::string> keys(n);
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto* c = static_cast<const GumboNode*>(kids->data[i]);
    if (!is_element(c)) continue;
    std::string key = std::to_string(c->v.element.tag_namespace) + ':' +
                      std::to_string(c->v.element.tag);
    if (c->v.element.tag == GUMBO_TAG_UNKNOWN) {
      for (char ch : element_name(c)) key += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
    }
    p.first[i] = ++count;
    p.first_of_type[i] = ++seen[key];
    keys[i] = std::move(key);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (p.first[i] == 0) continue;
    // With five element children, the second is at 5 - 2 + 1 = 4 from the end. The same sum over
    // the type's total gives last_of_type.
    p.last[i] = count - p.first[i] + 1;
    p.last_of_type[i] = seen[keys[i]] - p.first_of_type[i] + 1;
  }
  return p;
}

bool matches(const SelectorList& list, const GumboNode* element, MatchContext* context) {
  if (!is_element(element)) return false;
  for (const ComplexSelector& s : list.selectors) {
    // Starts at the rightmost compound. Each selector has to hold at least one, as size() - 1
    // would wrap around on an empty one.
    if (match_from(s, s.compounds.size() - 1, element, context) == Outcome::matched) return true;
  }
  return false;
}

namespace {

// Calls visit(element) for each element under `scope` in document order,
// skipping template contents; stops when visit returns false.
template <typename Visit>
void walk_elements(const GumboNode* scope, Visit&& visit) {
  struct Frame {
    const GumboVector* kids;
    unsigned next;
  };
  std::vector<Frame> stack;
  if (const GumboVector* kids = tree_children(scope)) stack.push_back({kids, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.kids->length) {
      stack.pop_back();
      continue;
    }
    // next moves on before anything is pushed: push_back may reallocate the stack, after which top
    // is no longer valid.
    const auto* node = static_cast<const GumboNode*>(top.kids->data[top.next++]);
    if (!is_element(node)) continue;
    // Visiting an element before pushing its children gives document order. A template is visited
    // itself, but has no children to push.
    if (!visit(node)) return;
    if (const GumboVector* kids = tree_children(node); kids && kids->length > 0) {
      stack.push_back({kids, 0});
    }
  }
}

}  // namespace

std::vector<const GumboNode*> select_all(const SelectorList& list, const GumboNode* scope) {
  std::vector<const GumboNode*> out;
  // The context lives for this call only, so its cached node pointers cannot outlast the document.
  MatchContext context;
  walk_elements(scope, [&](const GumboNode* el) {
    if (matches(list, el, &context)) out.push_back(el);
    return true;
  });
  return out;
}

std::vector<const GumboNode*> select_all(const SelectorList& list, const GumboNode* scope, RuleWork& work) {
  std::vector<const GumboNode*> out;
  MatchContext context(&work);
  walk_elements(scope, [&](const GumboNode* el) {
    // One unit for the visit, on top of those that compound_matches takes through the context for
    // each test.
    if (!work.spend(1)) return false;
    const bool matched = matches(list, el, &context);
    // A test that ran out failed without an answer (inside :not() it would
    // read as a match): the element is left out, and the walk ends.
    if (work.exhausted()) return false;
    if (matched) out.push_back(el);
    return true;
  });
  return out;
}

const GumboNode* select_first(const SelectorList& list, const GumboNode* scope) {
  const GumboNode* found = nullptr;
  MatchContext context;
  walk_elements(scope, [&](const GumboNode* el) {
    if (!matches(list, el, &context)) return true;
    found = el;
    // Returning false ends the walk at the first match; without one, found stays null.
    return false;
  });
  return found;
}

}  // namespace quarnel::parse::css
