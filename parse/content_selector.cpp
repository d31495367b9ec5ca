#include "parse/content_selector.h"

#include "core/text/ascii.h"
#include "parse/dom.h"
#include "parse/link_collector.h"

namespace quarnel::parse {
namespace {

struct AttrTest {
  std::string name;
  std::optional<std::string> value;
};

struct Compound {
  std::string type;  // empty: any element
  std::vector<std::string> ids;
  std::vector<std::string> classes;
  std::vector<AttrTest> attrs;
  char combinator = ' ';  // how this compound relates to the one before it
};

using Complex = std::vector<Compound>;

std::string element_name(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  return core::text::ascii_lower(std::string_view(piece.data, piece.length));
}

bool matches_compound(const Compound& c, const GumboNode* element) {
  if (!is_element(element)) return false;
  if (!c.type.empty() && element_name(element) != c.type) return false;
  for (const std::string& id : c.ids) {
    if (attribute(element, "id").value_or("") != id) return false;
  }
  if (!c.classes.empty()) {
    const auto cls = attribute(element, "class");
    if (!cls) return false;
    const std::vector<std::string> tokens = attribute_tokens(*cls, false);
    for (const std::string& want : c.classes) {
      bool found = false;
      for (const std::string& t : tokens) found = found || t == want;
      if (!found) return false;
    }
  }
  for (const AttrTest& a : c.attrs) {
    const auto v = attribute(element, a.name.c_str());
    if (!v || (a.value && *v != *a.value)) return false;
  }
  return true;
}

bool matches_complex(const Complex& sel, std::size_t i, const GumboNode* element) {
  if (!matches_compound(sel[i], element)) return false;
  if (i == 0) return true;
  const char comb = sel[i].combinator;
  for (const GumboNode* p = element->parent; p != nullptr && is_element(p); p = p->parent) {
    if (matches_complex(sel, i - 1, p)) return true;
    if (comb == '>') return false;
  }
  return false;
}

class SelectorList final : public ContentSelector {
 public:
  explicit SelectorList(std::vector<Complex> list) : list_(std::move(list)) {}
  bool matches(const GumboNode* element) const override {
    for (const Complex& c : list_) {
      if (matches_complex(c, c.size() - 1, element)) return true;
    }
    return false;
  }

 private:
  std::vector<Complex> list_;
};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

core::Result<std::unique_ptr<ContentSelector>, std::string> compile_content_selector(
    std::string_view text) {
  std::vector<Complex> list;
  Complex current;
  Compound compound;
  bool have_compound = false;
  char pending = ' ';
  std::size_t p = 0;
  const std::size_t n = text.size();
  auto error = [&](std::string what) {
    return core::fail(what + " at position " + std::to_string(p));
  };
  auto read_name = [&]() {
    const std::size_t start = p;
    while (p < n && is_name_char(text[p])) ++p;
    return std::string(text.substr(start, p - start));
  };
  auto finish_compound = [&]() {
    compound.combinator = pending;
    current.push_back(std::move(compound));
    compound = Compound{};
    have_compound = false;
    pending = ' ';
  };
  while (p <= n) {
    const char c = p < n ? text[p] : ',';
    if (c == ',' ) {
      if (have_compound) finish_compound();
      if (current.empty()) return error("empty selector");
      if (pending != ' ') return error("dangling combinator");
      list.push_back(std::move(current));
      current.clear();
      ++p;
      if (p > n) break;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (have_compound) finish_compound();
      ++p;
      continue;
    }
    if (c == '>') {
      if (have_compound) finish_compound();
      if (current.empty() || pending == '>') return error("unexpected '>'");
      pending = '>';
      ++p;
      continue;
    }
    if (c == '*') {
      if (have_compound) return error("unexpected '*'");
      have_compound = true;
      ++p;
      continue;
    }
    if (c == '#' || c == '.') {
      ++p;
      std::string name = read_name();
      if (name.empty()) return error("expected a name");
      (c == '#' ? compound.ids : compound.classes).push_back(std::move(name));
      have_compound = true;
      continue;
    }
    if (c == '[') {
      ++p;
      AttrTest test;
      test.name = core::text::ascii_lower(read_name());
      if (test.name.empty()) return error("expected an attribute name");
      if (p < n && text[p] == '=') {
        ++p;
        if (p < n && (text[p] == '"' || text[p] == '\'')) {
          const std::size_t close = text.find(text[p], p + 1);
          if (close == std::string_view::npos) return error("unterminated string");
          test.value = std::string(text.substr(p + 1, close - p - 1));
          p = close + 1;
        } else {
          test.value = read_name();
        }
      }
      if (p >= n || text[p] != ']') return error("expected ']'");
      ++p;
      compound.attrs.push_back(std::move(test));
      have_compound = true;
      continue;
    }
    if (is_name_char(c)) {
      if (have_compound) return error("unexpected name");
      compound.type = core::text::ascii_lower(read_name());
      have_compound = true;
      continue;
    }
    return error(std::string("unexpected '") + c + "'");
  }
  if (list.empty()) return core::fail(std::string("empty selector"));
  return std::unique_ptr<ContentSelector>(std::make_unique<SelectorList>(std::move(list)));
}

}  // namespace quarnel::parse
