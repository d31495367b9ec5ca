/*
 * Turns the cards of an export into one Markdown text in a single pass. llms_txt first settles the
 * site name and summary from the home card, then spreads the cards over sections, sorts each
 * section by link score and writes it, holding back the entries past the limit for a closing
 * section. jsonld_nodes supplies the nodes the site name is looked for in, and
 * markdown_link_target the addresses of written copies. The escaping helpers run last, on finished
 * texts and URLs, so nothing is escaped twice.
 */
#include "export/cards/llms_txt.h"

#include <algorithm>
#include <map>

#include "analysis/structured_data/validation.h"
#include "core/json/json.h"
#include "core/text/unicode.h"
#include "core/url/percent_encode.h"
#include "core/url/url.h"

namespace quarnel::exporting::cards {

namespace {

using core::json::Value;

// The comparison is exact and case-sensitive, so a type has to arrive as its bare name, without a
// schema.org address in front.
bool is_site_name_type(std::string_view type) {
  return type == "Store" || type == "WebSite" || type == "OnlineStore" || type == "Organization" ||
         type == "LocalBusiness";
}

// The first site-type node with a non-blank string name wins, in block order. A node whose name is
// missing, blank or not a string does not end the search: a Store named 7 followed by a
// LocalBusiness named "Local" gives "Local".
std::optional<std::string> site_name_from_jsonld(const core::PageData& data) {
  for (const std::string& block : data.structured.json_ld) {
    for (const Value& node : jsonld_nodes(block)) {
      if (!node.is_object()) continue;
      bool site = false;
      for (const std::string& type : analysis::jsonld_types(node)) site = site || is_site_name_type(type);
      if (!site) continue;
      const Value* name = node.as_object().find("name");
      if (!name || !name->is_string()) continue;
      const std::string_view trimmed = core::text::trim_white_space(name->as_string());
      // Copied because the view points into a node of the temporary list, which is gone once the
      // function returns.
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return std::nullopt;
}

// Link text and description as inline text: brackets and backslashes
// escaped, line breaks folded into one space, so nothing opens a second
// link or ends the list item.
std::string inline_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // Skips the "\n" of a "\r\n" pair, so the pair gives one space; two separate "\n" give two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      if (c == '[' || c == ']' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out;
}

// A link destination: parentheses escaped, so one that is not balanced
// cannot end the link early.
std::string destination(std::string_view url) {
  std::string out;
  for (char c : url) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Empty segments are passed over, so "//blog/a" gives "blog" and "/" gives "". The text stays as
// the path has it, percent-encoding included ("caf%C3%A9").
std::string first_segment(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed) return "";
  const std::string_view path = parsed->pathname();
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) return std::string(path.substr(start, slash - start));
    start = slash + 1;
  }
  return "";
}

// Points into the caller's sources and is used only while llms_txt runs. The index has to travel
// along because sorting moves entries away from their source order.
struct Entry {
  const CardSource* source;
  std::size_t index;  // position in the sources, for the Markdown name
};

}  // namespace

std::vector<Value> jsonld_nodes(std::string_view block) {
  std::vector<Value> out;
  auto parsed = core::json::parse(core::text::trim_white_space(block));
  if (!parsed) return out;
  // Pointers let an array and a single value share the loop below; they stay good only while
  // `parsed` lives, which is why `out` receives copies.
  std::vector<const Value*> items;
  if (parsed->is_array()) {
    for (const Value& v : parsed->as_array()) items.push_back(&v);
  } else {
    items.push_back(&*parsed);
  }
  for (const Value* item : items) {
    // Only top-level values are filtered here. Elements of @graph are passed on whatever their
    // kind, so callers must check is_object themselves.
    if (!item->is_object()) continue;
    const Value* graph = item->as_object().find("@graph");
    if (graph && graph->is_array()) {
      for (const Value& v : graph->as_array()) out.push_back(v);
      if (item->as_object().contains("@type")) out.push_back(*item);
    } else {
      out.push_back(*item);
    }
  }
  return out;
}

std::string markdown_link_target(std::string_view url, std::string_view written_name) {
  std::string encoded;
  std::size_t start = 0;
  // The "<=" gives the last segment its turn even when it is empty, so "a/" keeps its slash: "a"
  // is read at 0, then "" at 2.
  while (start <= written_name.size()) {
    std::size_t slash = written_name.find('/', start);
    if (slash == std::string_view::npos) slash = written_name.size();
    if (start) encoded += '/';
    // Encoded one segment at a time because the component set would also encode the "/" between
    // them.
    core::percent_encode_append(written_name.substr(start, slash - start), core::EncodeSet::kComponent, encoded);
    start = slash + 1;
  }
  auto parsed = core::Url::parse(url);
  // Without a usable origin the encoded name stands alone, as a relative link.
  if (!parsed || !parsed->is_special() || !parsed->has_host()) return encoded;
  return parsed->origin() + "/" + encoded;
}

std::string llms_txt(const CardSources& sources, const core::CardsExportOptions& options,
                     const std::vector<std::string>& markdown_names) {
  const CardSource* home = nullptr;
  // The first card with the path "/" is the home page, wherever it stands in the list.
  for (const CardSource& s : sources) {
    auto parsed = core::Url::parse(s.card.url);
    if (parsed && parsed->pathname() == "/") {
      home = &s;
      break;
    }
  }
  std::string host;
  if (!sources.empty()) {
    if (auto parsed = core::Url::parse(sources.front().card.url); parsed && parsed->has_host()) {
      host = std::string(parsed->hostname());
    }
  }
  std::string name = host;
  std::optional<std::string> summary;
  if (home && home->page.data) {
    const core::PageData& data = *home->page.data;
    if (auto from_jsonld = site_name_from_jsonld(data)) {
      name = std::move(*from_jsonld);
    } else if (!data.titles.empty() && !core::text::trim_white_space(data.titles.front()).empty()) {
      name = std::string(core::text::trim_white_space(data.titles.front()));
    }
    if (!data.meta_descriptions.empty()) {
      std::string words = core::text::collapse_white_space(data.meta_descriptions.front());
      if (!words.empty()) summary = std::move(words);
    }
  }

  std::vector<std::pair<std::string, std::vector<Entry>>> sections;
  std::vector<Entry> products;
  // The map fixes the section order by byte value, so "Zeta" comes before "about" and "about"
  // before "blog".
  std::map<std::string, std::vector<Entry>> folders;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const CardSource& s = sources[i];
    if (s.card.kind == core::CardKind::product) {
      products.push_back({&s, i});
    } else {
      std::string segment = first_segment(s.card.url);
      // A path without segments, such as the home page's, goes under "Pages".
      folders[segment.empty() ? "Pages" : segment].push_back({&s, i});
    }
  }
  if (!products.empty()) sections.emplace_back("Products", std::move(products));
  for (auto& [folder, entries] : folders) sections.emplace_back(folder, std::move(entries));

  auto line = [&](const Entry& e) {
    const core::Card& card = e.source->card;
    std::string text = "- [" + inline_text(card.title ? *card.title : card.url) + "](";
    // An entry with no name at its index links to the page itself, so an empty name list is
    // allowed.
    if (options.links_to_markdown && e.index < markdown_names.size()) {
      text += destination(markdown_link_target(card.url, markdown_names[e.index]));
    } else {
      text += destination(card.url);
    }
    text += ')';
    // The status is not looked at: a rejected description is still written.
    if (const core::CardProperty* d = card.property("description")) {
      const std::string_view description = core::text::trim_white_space(d->value);
      if (!description.empty()) text += ": " + inline_text(description);
    }
    return text + "\n";
  };

  std::string out = "# " + inline_text(name) + "\n\n";
  if (summary) out += "> " + inline_text(*summary) + "\n\n";
  // A limit of 0 counts as 1, so a section heading is never left without an entry.
  const std::uint64_t limit = std::max<std::uint64_t>(options.llms_section_limit, 1);
  std::string optional;
  for (auto& [section, entries] : sections) {
    // Stable, so equal scores keep their source order; a missing score counts as 0.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.source->page.link_score.value_or(0) > b.source->page.link_score.value_or(0);
    });
    out += "## " + section + "\n\n";
    // The overflow of the sections gathers in one string, in section order, and is written after
    // the last section.
    for (std::size_t i = 0; i < entries.size(); ++i) (i < limit ? out : optional) += line(entries[i]);
    out += '\n';
  }
  if (!optional.empty()) out += "## Optional\n\n" + optional + "\n";
  return out;
}

}  // namespace quarnel::exporting::cards
