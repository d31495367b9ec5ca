// CSS selectors over gumbo's HTML tree: Selectors Level 3 with :not(),
// :is() and :where() taking selector lists. A selector list is parsed once
// into a compiled form and then matched against any number of elements;
// compiled selectors are immutable values, safe to share across threads.
//
// Matching follows HTML documents: type selectors and attribute names
// ignore ASCII case, attribute values, ids and classes keep it (an `i` flag
// ignores it for one attribute test). Template contents are not part of
// the tree. Pseudo-elements, namespace prefixes other than `*` and the empty
// one, and :has() are refused as invalid.
#pragma once

#include <gumbo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "parse/rule_work.h"

namespace quarnel::parse::css {

struct SelectorList;

enum class AttrOp : std::uint8_t {
  exists,     // [a]
  equals,     // [a=v]
  includes,   // [a~=v]
  dash,       // [a|=v]
  prefix,     // [a^=v]
  suffix,     // [a$=v]
  substring,  // [a*=v]
};

struct AttrTest {
  std::string name;  // ASCII lower-cased
  AttrOp op = AttrOp::exists;
  std::string value;
  bool ignore_case = false;
};

enum class PseudoKind : std::uint8_t {
  root,
  empty,
  first_child,
  last_child,
  only_child,
  first_of_type,
  last_of_type,
  only_of_type,
  nth_child,
  nth_last_child,
  nth_of_type,
  nth_last_of_type,
  link,      // a and area elements with an href
  checked,
  disabled,
  enabled,
  lang,      // :lang(x)
  never,     // user-action and history states: nothing matches statically
  not_,      // :not(list)
  is,        // :is(list), :where(list), :matches(list)
};

struct PseudoTest {
  PseudoKind kind = PseudoKind::root;
  std::int64_t a = 0, b = 0;  // nth-*: an+b
  std::string lang;           // lang: ASCII lower-cased
  std::shared_ptr<const SelectorList> list;  // not_, is
};

// One compound selector: everything between two combinators.
struct Compound {
  std::string type;  // ASCII lower-cased; empty for the universal selector
  std::vector<std::string> ids;
  std::vector<std::string> classes;
  std::vector<AttrTest> attrs;
  std::vector<PseudoTest> pseudos;
};

enum class Combinator : std::uint8_t { descendant, child, next_sibling, later_sibling };

// compounds[i] and compounds[i + 1] are joined by combinators[i].
struct ComplexSelector {
  std::vector<Compound> compounds;
  std::vector<Combinator> combinators;
};

struct SelectorList {
  std::vector<ComplexSelector> selectors;
};

// Parses a selector list such as "div > p.note, a[href^='http']". The error
// text says what is wrong and where: "invalid selector: expected a selector
// after \">\" at character 6".
core::Result<SelectorList, std::string> parse_selector_list(std::string_view text);

// Remembers the sibling positions of the elements it has seen while
// matching within one document, so positional pseudo-classes cost one pass
// per parent instead of one per test (pages with many thousands of siblings
// would otherwise be quadratic). Valid only while that document lives.
class MatchContext {
 public:
  MatchContext() = default;
  // Counts each compound test as a unit of `work`: once that runs out,
  // every test fails.
  explicit MatchContext(RuleWork* work) : work_(work) {}

  bool take_test() { return work_ == nullptr || work_->spend(1); }

  struct Positions {
    // Per child index of the parent: 1-based position among the element
    // children, counted from the start and from the end, and the same among
    // the element children of the child's type.
    std::vector<std::uint32_t> first, last, first_of_type, last_of_type;
  };
  const Positions& positions_of(const GumboNode* parent);

 private:
  std::unordered_map<const GumboNode*, Positions> cache_;
  RuleWork* work_ = nullptr;
};

// Whether `element` (an element or template node) matches any selector of
// `list`. Callers testing many elements of one document pass a context.
bool matches(const SelectorList& list, const GumboNode* element, MatchContext* context = nullptr);

// The elements under `scope` (not `scope` itself) that match `list`, in
// document order; `scope` is usually the document node. The walk is
// iterative, so page depth does not grow the stack.
std::vector<const GumboNode*> select_all(const SelectorList& list, const GumboNode* scope);
// The same within `work`: each element visited and each compound test is a
// unit; when it runs out, the elements found so far (`work.exhausted()`).
std::vector<const GumboNode*> select_all(const SelectorList& list, const GumboNode* scope, RuleWork& work);

// The first of select_all, or null.
const GumboNode* select_first(const SelectorList& list, const GumboNode* scope);

}  // namespace quarnel::parse::css
