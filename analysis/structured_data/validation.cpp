// Node validation runs over one work list per block in pre-order (a node's
// own issues, then each child's in member order), which gives the issue
// order of a depth-first check without recursing on page data.
#include "analysis/structured_data/validation.h"

#include <algorithm>

#include "analysis/structured_data/schema_profiles.h"
#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "parse/structured_data.h"
#include "parse/visible_text.h"

namespace quarnel::analysis {
namespace {

using core::json::Member;
using core::json::Value;

// Checked in this order on every typed or hinted node, whether or not its type has a profile, so
// the order also fixes the order of the date warnings.
constexpr std::string_view kDateProperties[] = {
    "datePublished", "dateModified",    "dateCreated", "startDate",    "endDate",
    "uploadDate",    "priceValidUntil", "validFrom",   "validThrough",
};

// Copies each view into strings the issue owns. Issues outlive the parsed JSON, which
// validate_jsonld_block destroys on return, so a stored view would dangle.
void add(std::vector<SchemaIssue>& issues, std::string_view subject,
         std::optional<std::string_view> property, std::string_view message,
         IssueSeverity severity) {
  issues.push_back({std::string(subject),
                    property ? std::optional<std::string>(std::string(*property)) : std::nullopt,
                    std::string(message), severity});
}

// The node must be an object. A member that exists but is null, blank or an empty container counts
// as missing, as value_is_present decides.
bool has_present(const Value& node, std::string_view name) {
  const Value* v = node.as_object().find(name);
  return v && value_is_present(*v);
}

// The hint a child gets from its member name, then from its parent's profile.
std::optional<std::string_view> child_hint(std::string_view member, std::string_view parent) {
  // The hint only matters for a child without a usable @type, since run prefers the declared
  // types. These names give a hint under any parent, while the later ones need a certain parent
  // profile: mainEntity means Question under FAQPage and nothing elsewhere.
  if (member == "offers") return "Offer";
  if (member == "review" || member == "reviews") return "Review";
  if (member == "address") return "PostalAddress";
  if (member == "reviewRating") return "Rating";
  if (member == "aggregateRating") return "AggregateRating";
  if (parent == "FAQPage" && member == "mainEntity") return "Question";
  if (parent == "Question" && (member == "acceptedAnswer" || member == "suggestedAnswer")) {
    return "Answer";
  }
  if (parent == "BreadcrumbList" && member == "itemListElement") return "ListItem";
  return std::nullopt;
}

// Holds the conditions that a flat list of required properties cannot express, such as one of
// several or a length limit. Issues carry t, the name the node used, and not the profile.
void profile_rule(std::string_view profile, std::string_view t, const Value& node,
                  std::vector<SchemaIssue>& issues) {
  const core::json::Object& obj = node.as_object();
  if (profile == "Product") {
    // Any one of the three is enough. The issue is filed under offers even though a review or a
    // rating would also settle it.
    if (!has_present(node, "offers") && !has_present(node, "review") &&
        !has_present(node, "aggregateRating")) {
      add(issues, t, "offers", kProductNeedsOffer, IssueSeverity::Error);
    }
  } else if (profile == "Offer") {
    const bool price = has_present(node, "price"), low = has_present(node, "lowPrice");
    const bool spec = has_present(node, "priceSpecification");
    // With none of the three present only this error is raised, as the currency check below needs
    // a price or lowPrice. A node with just lowPrice passes here but then needs priceCurrency, and
    // a priceSpecification satisfies both checks.
    if (!price && !spec && !low) add(issues, t, "price", kRequiredMissing, IssueSeverity::Error);
    if ((price || low) && !has_present(node, "priceCurrency") && !spec) {
      add(issues, t, "priceCurrency", kRequiredMissing, IssueSeverity::Error);
    }
  } else if (profile == "AggregateRating") {
    // Rating shares this profile, so the type name is tested too: a single Rating is not asked for
    // a count.
    if (t == "AggregateRating" && !has_present(node, "ratingCount") &&
        !has_present(node, "reviewCount")) {
      add(issues, t, "ratingCount", kRatingNeedsCount, IssueSeverity::Error);
    }
  } else if (profile == "ListItem") {
    // The name may sit on the entry or on its item object. An item given as a plain URL string has
    // no name to offer, so the entry needs its own.
    const Value* item = obj.find("item");
    const bool item_named = item && item->is_object() && has_present(*item, "name");
    if (!has_present(node, "name") && !item_named) {
      add(issues, t, "name", kListItemNeedsName, IssueSeverity::Error);
    }
  } else if (profile == "BreadcrumbList") {
    const Value* list = obj.find("itemListElement");
    // Only an array is measured; a single object as itemListElement gets no warning here.
    if (list && list->is_array() && list->as_array().size() < 2) {
      add(issues, t, "itemListElement", kBreadcrumbTooShort, IssueSeverity::Warning);
    }
  } else if (profile == "Article") {
    const Value* headline = obj.find("headline");
    // A headline of exactly 110 passes and 111 draws the warning.
    if (headline && headline->is_string() && parse::count_chars(headline->as_string()) > 110) {
      add(issues, t, "headline", kHeadlineTooLong, IssueSeverity::Warning);
    }
  }
}

// The checks of one node under one type name t.
void check_type(const Value& node, const std::string& t, std::vector<SchemaIssue>& issues) {
  const std::optional<std::string_view> profile = schema_type_profile(t);
  // An unknown type does not end the checks, as the date properties are still examined below.
  if (!is_known_schema_type(t)) add(issues, t, std::nullopt, kUnknownType, IssueSeverity::Warning);
  if (profile) {
    for (std::string_view p : required_properties(*profile)) {
      if (!has_present(node, p)) add(issues, t, p, kRequiredMissing, IssueSeverity::Error);
    }
    for (std::string_view p : recommended_properties(*profile)) {
      if (!has_present(node, p)) add(issues, t, p, kRecommendedMissing, IssueSeverity::Warning);
    }
    profile_rule(*profile, t, node, issues);
    for (const Member& m : node.as_object().members()) {
      // Skips JSON-LD keywords such as @type and prefixed names such as schema:name, which the
      // recognised lists are not asked about.
      if (m.key.starts_with('@') || m.key.find(':') != std::string::npos) continue;
      if (!is_recognised_property(*profile, t, m.key)) {
        add(issues, t, m.key, kUnrecognisedProperty, IssueSeverity::Warning);
      }
    }
  }
  const core::json::Object& obj = node.as_object();
  for (std::string_view name : kDateProperties) {
    const Value* v = obj.find(name);
    // Only text is judged: a number, an array or an object under a date name draws no warning
    // here.
    if (v && v->is_string() && !is_iso8601_date_shape(v->as_string())) {
      add(issues, t, name, not_a_date_message(v->as_string()), IssueSeverity::Warning);
    }
  }
}

struct PendingNode {
  // Points into the caller's JSON tree, which has to stay alive and unchanged until run returns.
  const Value* node;
  std::optional<std::string_view> hint;
  int depth;
};

// Pushes the child nodes of `node` so that they pop in member order.
void push_children(const Value& node, std::string_view parent_profile, int depth,
                   std::vector<PendingNode>& stack) {
  // Marks where this call's entries start, so the reversal below leaves nodes already waiting in
  // place. With X waiting and children a and b, the stack goes from X a b to X b a: a pops first,
  // then whatever a adds, then b, then X.
  const std::size_t first = stack.size();
  for (const Member& m : node.as_object().members()) {
    if (m.key.starts_with('@')) continue;
    const std::optional<std::string_view> hint = child_hint(m.key, parent_profile);
    if (m.value.is_object()) {
      stack.push_back({&m.value, hint, depth + 1});
    } else if (m.value.is_array()) {
      // The hint is given to each object in the array. Arrays inside the array are not entered.
      for (const Value& element : m.value.as_array()) {
        if (element.is_object()) stack.push_back({&element, hint, depth + 1});
      }
    }
  }
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

void run(std::vector<PendingNode>& stack, std::vector<SchemaIssue>& issues) {
  while (!stack.empty()) {
    // Has to be a copy: the entry is popped at once, and push_children may reallocate the stack.
    const PendingNode pending = stack.back();
    stack.pop_back();
    // A node at exactly kMaxNodeDepth is still checked. A deeper one is dropped together with all
    // below it, and no issue is raised for that.
    if (pending.depth > kMaxNodeDepth) continue;
    const Value& node = *pending.node;
    std::vector<std::string> types = jsonld_types(node);
    // The hint stands in only when no type was read, so an offers child without @type is checked
    // as an Offer.
    if (types.empty() && pending.hint) types.emplace_back(*pending.hint);
    std::string_view parent_profile;
    // A node with neither type nor hint gets no checks of its own, but its children are still
    // visited, with an empty parent profile.
    if (!types.empty()) {
      for (const std::string& t : types) check_type(node, t, issues);
      // With several types each is checked, but the first alone decides the hints for the
      // children.
      parent_profile = schema_type_profile(types.front()).value_or(std::string_view());
    }
    push_children(node, parent_profile, pending.depth, stack);
  }
}

}  // namespace

std::string not_a_date_message(std::string_view text) {
  std::string out = "`";
  out += text;
  out += "` is not an ISO 8601 date";
  return out;
}

void validate_schema_node(const Value& node, std::optional<std::string_view> hint,
                          std::vector<SchemaIssue>& issues, int depth) {
  if (!node.is_object()) return;
  std::vector<PendingNode> stack{{&node, hint, depth}};
  run(stack, issues);
}

// Checks the objects below the node and not the node itself. The depth given is the node's own, so
// its children start at depth + 1.
void validate_child_nodes(const Value& node, std::string_view parent_profile,
                          std::vector<SchemaIssue>& issues, int depth) {
  if (!node.is_object()) return;
  std::vector<PendingNode> stack;
  push_children(node, parent_profile, depth, stack);
  run(stack, issues);
}

std::vector<SchemaIssue> validate_jsonld_block(std::string_view text) {
  std::vector<SchemaIssue> issues;
  // The cleaning step comes before the parse, so a block wrapped in an HTML comment can still be
  // read as JSON.
  auto parsed = core::json::parse(parse::clean_json_ld(text));
  if (!parsed) {
    add(issues, kDocumentSubject, std::nullopt,
        std::string(kInvalidJsonPrefix) + parsed.error().to_string(), IssueSeverity::Error);
    return issues;
  }
  const Value& root = *parsed;
  std::vector<const Value*> items;
  if (root.is_array()) {
    for (const Value& v : root.as_array()) items.push_back(&v);
  } else {
    items.push_back(&root);
  }
  // Nodes are gathered first and checked after the loop, so the document issues of the whole block
  // come before any node issue. The pointers refer into parsed, which lives until the function
  // returns.
  std::vector<const Value*> nodes;
  for (const Value* item : items) {
    if (!item->is_object()) {
      add(issues, kDocumentSubject, std::nullopt, kTopLevelNotObject, IssueSeverity::Error);
      continue;
    }
    const core::json::Object& obj = item->as_object();
    const Value* context = obj.find("@context");
    if (!context || !context_is_schema_org(*context)) {
      add(issues, kDocumentSubject, "@context", kBadContext, IssueSeverity::Error);
    }
    const Value* graph = obj.find("@graph");
    // An object with a @graph array may lack @type without an error. Elements that are not objects
    // are passed over silently.
    if (graph && graph->is_array()) {
      for (const Value& element : graph->as_array()) {
        if (element.is_object()) nodes.push_back(&element);
      }
      // The wrapper is checked after its graph when it has a type of its own. Its elements are not
      // checked twice, because push_children skips members starting with @.
      if (obj.contains("@type")) nodes.push_back(item);
    } else {
      if (!obj.contains("@type")) {
        add(issues, kDocumentSubject, "@type", kNoType, IssueSeverity::Error);
      }
      nodes.push_back(item);
    }
  }
  for (const Value* node : nodes) validate_schema_node(*node, std::nullopt, issues, 0);
  return issues;
}

std::vector<SchemaIssue> validate_structured_data(const core::StructuredData& data) {
  std::vector<SchemaIssue> issues;
  for (const std::string& block : data.json_ld) {
    // A block the page's cut broke off says so itself; it is not the site's.
    if (parse::is_cut_json_ld(block)) continue;
    std::vector<SchemaIssue> block_issues = validate_jsonld_block(block);
    issues.insert(issues.end(), std::make_move_iterator(block_issues.begin()),
                  std::make_move_iterator(block_issues.end()));
  }
  // For microdata and RDFa only the type names are examined here, so an unknown type is the one
  // issue they can raise. Issues follow those of all JSON-LD blocks, microdata first.
  for (const auto* names : {&data.microdata_types, &data.rdfa_types}) {
    for (const std::string& name : *names) {
      const std::string t = normalise_type_name(name);
      if (!t.empty() && !is_known_schema_type(t)) {
        add(issues, t, std::nullopt, kUnknownType, IssueSeverity::Warning);
      }
    }
  }
  return issues;
}

// Returns the names in document order with duplicates kept. A missing @type, or one that is
// neither text nor an array, gives an empty list, which lets run fall back on the hint.
std::vector<std::string> jsonld_types(const Value& node) {
  std::vector<std::string> out;
  if (!node.is_object()) return out;
  const Value* type = node.as_object().find("@type");
  if (!type) return out;
  if (type->is_string()) {
    out.push_back(normalise_type_name(type->as_string()));
  } else if (type->is_array()) {
    for (const Value& element : type->as_array()) {
      if (element.is_string()) out.push_back(normalise_type_name(element.as_string()));
    }
  }
  return out;
}

std::string normalise_type_name(std::string_view name) {
  name = core::text::trim_white_space(name);
  const std::size_t sep = name.find_last_of("/#:");
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  return std::string(name);
}

bool context_is_schema_org(const Value& context) {
  // Any passing text among the context, its array elements (at any depth)
  // and "@vocab" values passes.
  std::vector<const Value*> pending{&context};
  // An explicit stack replaces recursion, so deeply nested arrays cannot exhaust the call stack.
  // Visiting order is irrelevant, as one match settles the answer.
  while (!pending.empty()) {
    const Value* v = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      // A substring match, so the http and https forms pass, with or without a closing slash.
      if (v->as_string().find("schema.org") != std::string::npos) return true;
    } else if (v->is_array()) {
      for (const Value& element : v->as_array()) pending.push_back(&element);
    } else if (v->is_object()) {
      if (const Value* vocab = v->as_object().find("@vocab")) pending.push_back(vocab);
    }
  }
  return false;
}

bool value_is_present(const Value& value) {
  // An array is present when any element is, at any depth: a search for one
  // present leaf.
  std::vector<const Value*> pending{&value};
  // For example [[""], [null, 0]] is present because 0 is a number, while [[""], [null]] is not.
  while (!pending.empty()) {
    const Value* v = pending.back();
    pending.pop_back();
    switch (v->kind()) {
      case Value::Kind::null:
        break;
      case Value::Kind::string:
        if (!core::text::trim_white_space(v->as_string()).empty()) return true;
        break;
      case Value::Kind::array:
        for (const Value& element : v->as_array()) pending.push_back(&element);
        break;
      case Value::Kind::object:
        // Having a member is enough, whatever its value: {"a": null} is present and {} is not.
        if (!v->as_object().empty()) return true;
        break;
      default:  // booleans and numbers
        return true;
    }
  }
  return false;
}

// Judges the layout and not the calendar: 2024-99-99 has the right shape and passes. 31/12/2025
// fails at once, since its third character is not a digit.
bool is_iso8601_date_shape(std::string_view text) {
  using core::text::is_ascii_digit;
  const std::string_view s = core::text::trim_white_space(text);
  auto digits = [&](std::size_t from, std::size_t n) {
    // The length check comes first, so a text that ends early gives false and is never read past
    // its end.
    if (from + n > s.size()) return false;
    for (std::size_t i = from; i < from + n; ++i) {
      if (!is_ascii_digit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
  };
  auto at = [&](std::size_t i, char c) { return i < s.size() && s[i] == c; };
  if (!digits(0, 4)) return false;
  if (s.size() == 4) return true;
  if (!at(4, '-') || !digits(5, 2)) return false;
  if (s.size() == 7) return true;
  if (!at(7, '-') || !digits(8, 2)) return false;
  if (s.size() == 10) return true;
  // The separator may be T or a blank, and hours and minutes are both needed: 2024-05-01T10 fails.
  if (!(at(10, 'T') || at(10, ' ')) || !digits(11, 2) || !at(13, ':') || !digits(14, 2)) {
    return false;
  }
  // The minutes check has proved at least 16 characters, so substr cannot throw.
  std::string_view tail = s.substr(16);
  // Takes off the seconds and any fraction: for 2024-05-01T10:30:15.250+02:00 the tail shrinks
  // from :15.250+02:00 to +02:00.
  if (tail.starts_with(':')) {
    std::size_t i = 1;
    while (i < tail.size() && (is_ascii_digit(static_cast<unsigned char>(tail[i])) || tail[i] == '.')) {
      ++i;
    }
    tail.remove_prefix(i);
  }
  if (tail.empty() || tail == "Z") return true;
  // An offset needs a sign and at least two more characters, each a digit or a colon, so +02,
  // +0200 and +02:00 all pass.
  if (tail.size() < 3 || (tail[0] != '+' && tail[0] != '-')) return false;
  return std::all_of(tail.begin() + 1, tail.end(), [](char c) {
    return is_ascii_digit(static_cast<unsigned char>(c)) || c == ':';
  });
}

}  // namespace quarnel::analysis
