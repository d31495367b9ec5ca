/*
 * Turns the JSON-LD blocks of one page into card properties, each paired with the path it was read
 * from. The blocks are parsed, flattened into a list of candidate nodes, and the first candidate
 * with a Product type is chosen; its own fields, then its first object offer, then its rating are
 * pushed in a fixed order. Candidates hold raw pointers into the parsed blocks, so the blocks have
 * to outlive everything derived from them. The readers answer with an empty optional for a missing
 * or wrongly shaped value, and push_json_ld_property drops those, so lookups are chained without
 * checks in between.
 */
#include "analysis/cards/product_extraction.h"

#include "analysis/cards/card_text.h"
#include "analysis/structured_data/schema_profiles.h"
#include "analysis/structured_data/validation.h"
#include "core/json/float_format.h"
#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::analysis::cards {

namespace {

using core::json::Value;

// The node is borrowed from a parsed block, not owned. The path is its location, such as
// json_ld[0][1], which evidence strings extend with a field name.
struct Candidate {
  const Value* node;
  std::string path;
};

// Null and non-object inputs give null, so lookups can be nested and passed straight to json_text.
const Value* member(const Value* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  return object->as_object().find(key);
}

// Block texts parsed once; a block that fails keeps its index.
std::vector<std::optional<Value>> parse_blocks(const core::PageRecord& page) {
  std::vector<std::optional<Value>> blocks;
  // A page without data gives no blocks, which ends as an empty result of kind page.
  if (!page.data) return blocks;
  for (const std::string& text : page.data->structured.json_ld) {
    auto parsed = core::json::parse(core::text::trim_white_space(text));
    blocks.push_back(parsed ? std::optional<Value>(std::move(*parsed)) : std::nullopt);
  }
  return blocks;
}

// Lists the nodes that may be a product. Only the top level, the elements of a top-level array and
// the elements of an @graph array are looked at, so a Product nested under some other property is
// not found. The pointers refer into blocks, which must not be changed while the result is in use.
std::vector<Candidate> collect_candidates(const std::vector<std::optional<Value>>& blocks) {
  std::vector<Candidate> out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i]) continue;
    const Value& top = *blocks[i];
    const std::string root = "json_ld[" + std::to_string(i) + "]";
    std::vector<Candidate> items;
    if (top.is_array()) {
      const auto& elements = top.as_array();
      for (std::size_t j = 0; j < elements.size(); ++j) {
        // The element index is written only for arrays of two or more: a product alone in its
        // array gets json_ld[0], while the second of two gets json_ld[0][1].
        items.push_back({&elements[j], elements.size() >= 2 ? root + "[" + std::to_string(j) + "]" : root});
      }
    } else {
      items.push_back({&top, root});
    }
    for (const Candidate& item : items) {
      if (!item.node->is_object()) continue;
      const Value* graph = member(item.node, "@graph");
      const bool typed = member(item.node, "@type") != nullptr;
      if (graph && graph->is_array()) {
        const auto& nodes = graph->as_array();
        for (std::size_t k = 0; k < nodes.size(); ++k) {
          if (nodes[k].is_object()) out.push_back({&nodes[k], item.path + ".@graph[" + std::to_string(k) + "]"});
        }
        // The wrapper of a graph is itself a candidate only if it has its own @type. It is added
        // after its nodes, so a product inside the graph is chosen before a wrapper that is also a
        // product.
        if (typed) out.push_back(item);
      } else if (graph) {
        // An @graph that is not an array is not entered: {"@graph":{"@type":"Product"}} gives no
        // candidate, because the wrapper has no type of its own.
        if (typed) out.push_back(item);
      } else {
        out.push_back(item);
      }
    }
  }
  return out;
}

// A node may carry several types, and one that maps to the Product profile is enough. The
// comparison is against an optional, so a type without a profile is merely unequal.
bool is_product_node(const Value& node) {
  for (const std::string& type : jsonld_types(node)) {
    if (schema_type_profile(type) == std::optional<std::string_view>("Product")) return true;
  }
  return false;
}

// An array's element texts joined with ", " (none when there are none);
// any other value its text form.
std::optional<std::string> list_text(const Value* value) {
  if (value && value->is_array()) {
    std::vector<std::string> texts = json_texts(*value);
    // An array that is empty, or holds just nulls and containers, counts as absent instead of
    // giving an empty text.
    if (texts.empty()) return std::nullopt;
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i) joined += ", ";
      joined += texts[i];
    }
    return joined;
  }
  return json_text(value);
}

// The reduced, ASCII lower-cased term of a schema.org enumeration value.
std::optional<std::string> enumeration_term(const Value* value) {
  auto text = json_text(value);
  if (!text) return std::nullopt;
  const std::size_t cut = text->find_last_of("/#:");
  return core::text::ascii_lower(cut == std::string::npos ? *text : text->substr(cut + 1));
}

// Lists the offers of a product in source order. Offers nested inside an offers object take the
// place of that object, and a bare string gives none. Array elements are not filtered by kind
// here, so the caller has to skip those that are not objects.
std::vector<Candidate> offer_candidates(const Value& product, const std::string& path) {
  std::vector<Candidate> out;
  const Value* offers = member(&product, "offers");
  if (!offers) return out;
  if (offers->is_array()) {
    const auto& elements = offers->as_array();
    for (std::size_t m = 0; m < elements.size(); ++m) {
      out.push_back({&elements[m], path + ".offers[" + std::to_string(m) + "]"});
    }
  } else if (offers->is_object()) {
    const Value* inner = member(offers, "offers");
    if (inner && inner->is_array()) {
      const auto& elements = inner->as_array();
      for (std::size_t m = 0; m < elements.size(); ++m) {
        out.push_back({&elements[m], path + ".offers.offers[" + std::to_string(m) + "]"});
      }
    } else if (inner && inner->is_object()) {
      out.push_back({inner, path + ".offers.offers"});
    } else {
      // An inner offers that is neither array nor object leaves the outer object as the offer:
      // {"offers":"x","price":"8"} still yields the price 8.
      out.push_back({offers, path + ".offers"});
    }
  }
  return out;
}

// Both fields stay empty when no form of the price has a text; the value then produces no
// property.
struct PriceFound {
  std::optional<std::string> value;
  std::string evidence;
};

// The first form of the offer's price that has a text: price,
// priceSpecification (object or array), then lowPrice.
PriceFound offer_price(const Candidate& offer, std::vector<std::string>& notes) {
  // The offer's own currency takes precedence, and a specification's is read only when the offer
  // has none. With EUR on the offer and a specification of 4 USD, the result is "4 EUR".
  std::optional<std::string> currency = json_text(member(offer.node, "priceCurrency"));
  std::optional<std::string> amount;
  std::string evidence;
  const Value* spec = member(offer.node, "priceSpecification");
  // The single = stores the optional and tests whether it holds a text, here and in the branches
  // below.
  if ((amount = json_text(member(offer.node, "price")))) {
    evidence = offer.path + ".price";
  } else if (spec && spec->is_object() && (amount = json_text(member(spec, "price")))) {
    evidence = offer.path + ".priceSpecification.price";
    if (!currency) currency = json_text(member(spec, "priceCurrency"));
  } else if (spec && spec->is_array()) {
    const auto& elements = spec->as_array();
    for (std::size_t k = 0; k < elements.size(); ++k) {
      // Skipped elements still count towards k, so the path matches the source: in
      // [3,{"minPrice":1},{"price":4}] the evidence is priceSpecification[2].price.
      if (!elements[k].is_object()) continue;
      if ((amount = json_text(member(&elements[k], "price")))) {
        evidence = offer.path + ".priceSpecification[" + std::to_string(k) + "].price";
        if (!currency) currency = json_text(member(&elements[k], "priceCurrency"));
        break;
      }
    }
  }
  // Tested separately from the chain above, because a specification may have been present without
  // any price in it. The note records that the amount is the low end of a range.
  if (!amount && (amount = json_text(member(offer.node, "lowPrice")))) {
    evidence = offer.path + ".lowPrice";
    notes.push_back("aggregate_offer:" + offer.path);
  }
  if (!amount) return {};
  // A price text such as "1.299,00" or "€19.99" is not a number to the
  // agents and feeds that read schema.org: said, though the card keeps it.
  if (const std::string trimmed(core::text::trim_white_space(*amount)); !trimmed.empty() && !is_schema_number(trimmed)) {
    notes.push_back("price_format:" + evidence);
  }
  // The currency is added after the number check, which therefore sees the bare amount, 19.90 and
  // not "19.90 EUR".
  if (currency) *amount += " " + *currency;
  return {amount, evidence};
}

}  // namespace

std::optional<std::string> json_text(const Value* value) {
  if (!value) return std::nullopt;
  switch (value->kind()) {
    case Value::Kind::string: return value->as_string();
    case Value::Kind::boolean: return std::string(value->as_bool() ? "true" : "false");
    case Value::Kind::unsigned_integer: return std::to_string(value->as_unsigned());
    case Value::Kind::signed_integer: return std::to_string(value->as_signed());
    case Value::Kind::floating: {
      std::string out;
      // A JSON number does not keep its spelling: 19.90 becomes 19.9 and 1e2 becomes 100.0,
      // whereas a price written as a string keeps its 19.90.
      core::json::append_float(out, value->as_float(), core::json::FloatStyle::record);
      return out;
    }
    default: return std::nullopt;
  }
}

std::vector<std::string> json_texts(const Value& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const Value& element : array.as_array()) {
    if (auto text = json_text(&element)) out.push_back(std::move(*text));
  }
  return out;
}

std::optional<std::string> quantity_text(const Value* value) {
  if (value && value->is_object()) {
    auto amount = json_text(member(value, "value"));
    // A unit without a value is no quantity, so {"unitCode":"KGM"} gives none.
    if (!amount) return std::nullopt;
    if (auto unit = json_text(member(value, "unitCode"))) *amount += " " + *unit;
    return amount;
  }
  return json_text(value);
}

std::vector<std::string> image_urls(const Value* value) {
  std::vector<std::string> out;
  if (!value) return out;
  // Nested arrays are walked with an explicit stack, in order.
  std::vector<const Value*> stack{value};
  while (!stack.empty()) {
    const Value* v = stack.back();
    stack.pop_back();
    if (v->is_string()) {
      out.push_back(v->as_string());
    } else if (v->is_array()) {
      const auto& elements = v->as_array();
      // Pushed in reverse because the stack hands out the last element first; this way the URLs
      // come out in the order they were written, across nested arrays too.
      for (auto it = elements.rbegin(); it != elements.rend(); ++it) stack.push_back(&*it);
    } else if (v->is_object()) {
      auto url = json_text(member(v, "url"));
      // contentUrl is read only when url has no text form. An object with neither is left out.
      if (!url) url = json_text(member(v, "contentUrl"));
      if (url) out.push_back(std::move(*url));
    }
  }
  return out;
}

std::optional<std::string> normalize_availability(const Value* value) {
  auto term = enumeration_term(value);
  if (!term) return std::nullopt;
  if (*term == "instock" || *term == "instoreonly" || *term == "onlineonly" || *term == "limitedavailability" ||
      *term == "madetoorder") {
    return "in_stock";
  }
  if (*term == "outofstock" || *term == "soldout") return "out_of_stock";
  if (*term == "preorder" || *term == "presale") return "preorder";
  if (*term == "backorder") return "backorder";
  // Unknown terms, discontinued among them, give no value, so the card gets no availability
  // instead of a wrong one.
  return std::nullopt;
}

std::optional<std::string> normalize_condition(const Value* value) {
  auto term = enumeration_term(value);
  if (!term) return std::nullopt;
  // Terms are compared whole: usedcondition matches below, while a plain used falls through to the
  // last return.
  if (*term == "refurbishedcondition") return "refurbished";
  if (*term == "usedcondition" || *term == "damagedcondition") return "used";
  return "new";
}

void push_json_ld_property(std::vector<core::CardProperty>& properties, const std::string& url,
                           std::string_view key, const std::optional<std::string>& value,
                           std::string evidence) {
  if (!value) return;
  // This is a view into value, so it is copied into an owned string when the property is built.
  const std::string_view trimmed = core::text::trim_white_space(*value);
  if (trimmed.empty()) return;
  properties.push_back(core::new_property(url, std::string(key), std::string(trimmed), std::move(evidence),
                                          core::PropertySource::json_ld));
}

ExtractionResult extract_product_properties(const core::PageRecord& page) {
  ExtractionResult result;
  // Has to stay a local of this function: candidates, product, node and the chosen offer all point
  // into it, directly or through one another.
  const auto blocks = parse_blocks(page);
  const Candidate* product = nullptr;
  std::size_t products = 0;
  const auto candidates = collect_candidates(blocks);
  for (const Candidate& c : candidates) {
    if (!is_product_node(*c.node)) continue;
    // Keeps the first match but goes on counting, since the note below needs the total. The
    // pointer stays valid because candidates is const and no longer grows.
    if (!product) product = &c;
    ++products;
  }
  // The untouched result has kind page, no properties and no notes.
  if (!product) return result;
  result.kind = core::CardKind::product;
  if (products >= 2) result.notes.push_back("multiple_products:" + std::to_string(products));

  const Value& node = *product->node;
  const std::string& p = product->path;
  auto& props = result.properties;
  auto push = [&](std::string_view key, const std::optional<std::string>& value, std::string evidence) {
    push_json_ld_property(props, page.url, key, value, std::move(evidence));
  };

  push("title", json_text(member(&node, "name")), p + ".name");
  push("description", json_text(member(&node, "description")), p + ".description");
  const std::vector<std::string> images = image_urls(member(&node, "image"));
  if (!images.empty()) push("image", images.front(), p + ".image[0]");
  // All images after the first share one property, one URL per line. The indexes in the evidence
  // refer to the flattened list from image_urls, not to the source array.
  if (images.size() >= 2) {
    std::string rest;
    for (std::size_t i = 1; i < images.size(); ++i) {
      if (i > 1) rest += '\n';
      rest += images[i];
    }
    push("additional_images", rest, p + ".image[1..]");
  }
  const Value* brand = member(&node, "brand");
  // Accepts both {"name":"ACME"} and a bare "ACME". An array has no text form and gives no brand.
  push("brand", brand && brand->is_object() ? json_text(member(brand, "name")) : json_text(brand), p + ".brand.name");
  // The most specific length is tried first. A key whose value is null is passed over, but the
  // first key with any text ends the search even if that text is blank: with gtin13 "" and gtin
  // 123 no gtin is pushed.
  for (const char* key : {"gtin14", "gtin13", "gtin12", "gtin8", "gtin"}) {
    if (auto gtin = json_text(member(&node, key))) {
      push("gtin", gtin, p + "." + key);
      break;
    }
  }
  push("mpn", json_text(member(&node, "mpn")), p + ".mpn");
  push("sku", json_text(member(&node, "sku")), p + ".sku");
  push("material", list_text(member(&node, "material")), p + ".material");
  push("color", list_text(member(&node, "color")), p + ".color");
  push("size", list_text(member(&node, "size")), p + ".size");
  push("product_category", list_text(member(&node, "category")), p + ".category");
  push("weight", quantity_text(member(&node, "weight")), p + ".weight");
  // Sides without a value are left out, so a width of 30 CMT and a depth of 10 give "30 CMT x 10".
  std::string dimensions;
  for (const char* key : {"width", "height", "depth"}) {
    if (auto d = quantity_text(member(&node, key))) {
      if (!dimensions.empty()) dimensions += " x ";
      dimensions += *d;
    }
  }
  if (!dimensions.empty()) push("dimensions", dimensions, p + ".width,height,depth");

  std::optional<Candidate> offer;
  for (const Candidate& c : offer_candidates(node, p)) {
    if (!c.node->is_object()) continue;
    // An @id with no form of price is a mere reference to a node elsewhere. It is noted but stays
    // eligible as the first offer, so [{"@id":"#offer"},{"price":"5"}] gives no price, and the
    // note tells why.
    if (member(c.node, "@id") && !member(c.node, "price") && !member(c.node, "priceSpecification") &&
        !member(c.node, "lowPrice")) {
      result.notes.push_back("unresolved_id:" + c.path);
    }
    // The loop runs on after this so that later references are noted as well. The candidate is
    // copied because the list being walked is a temporary that ends with the loop; its node lives
    // on in blocks.
    if (!offer) offer = c;
  }
  if (offer) {
    PriceFound price = offer_price(*offer, result.notes);
    push("price", price.value, price.evidence);
    push("availability", normalize_availability(member(offer->node, "availability")), offer->path + ".availability");
    push("condition", normalize_condition(member(offer->node, "itemCondition")), offer->path + ".itemCondition");
  }
  const Value* rating = member(&node, "aggregateRating");
  if (rating && rating->is_object()) {
    push("star_rating", json_text(member(rating, "ratingValue")), p + ".aggregateRating.ratingValue");
    auto count = json_text(member(rating, "reviewCount"));
    // ratingCount is read only when reviewCount has no text form.
    if (!count) count = json_text(member(rating, "ratingCount"));
    push("review_count", count, p + ".aggregateRating.reviewCount");
  }
  return result;
}

}  // namespace quarnel::analysis::cards
