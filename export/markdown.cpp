/*
 * Converts an HTML page to Markdown by parsing it into a Gumbo tree and walking that tree with a
 * stack on the heap. html_to_markdown picks the start node and the link base, then a Converter
 * visits the nodes: enter writes an element's opening part and decides whether its children are
 * walked, and leave writes what follows them. Headings, links, emphasis, code blocks and tables
 * are written whole by enter, from text gathered beneath them. Text goes to the innermost Output,
 * one for the page and one more per open blockquote. Spacing is loose during the walk, and
 * final_tidy settles it at the end.
 */
#include "export/markdown.h"

#include <memory>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "core/url/query_encoding.h"
#include "parse/css/gumbo_node.h"
#include "parse/html_document.h"

namespace quarnel::exporting {

namespace {

namespace css = parse::css;

bool is_named(const GumboNode* element, std::string_view name) {
  return css::ascii_iequals(css::element_name(element), name);
}

// The view points into the parsed tree, so it lasts no longer than the document. `present` tells a
// missing attribute from an empty one, as both give an empty view.
std::string_view attribute(const GumboNode* element, std::string_view name, bool* present = nullptr) {
  const GumboAttribute* a = css::find_attribute(element, name);
  if (present) *present = a != nullptr;
  return a ? std::string_view(a->value) : std::string_view();
}

bool starts_with_space(std::string_view text) {
  std::size_t pos = 0;
  return !text.empty() && core::text::is_white_space(core::next_code_point(text, &pos));
}

bool ends_with_space(std::string_view text) {
  if (text.empty()) return false;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the last character is decoded whole:
  // for E3 80 80 it moves from the last 80 to E3.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  return core::text::is_white_space(core::next_code_point(text, &pos));
}

// Split at runs of white space, joined with single spaces.
std::string collapse(std::string_view text) { return core::text::collapse_white_space(text); }

std::string escaped(std::string_view text, bool escape) {
  if (!escape) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '*' || c == '<' || c == '>' || c == '[' || c == ']' || c == '_' || c == '`' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// A link as the crawl follows it: its query in the page's encoding, then
// resolved against the base; as it stands (its query so written) without one.
std::string resolved_reference(std::string_view reference, const core::Url* base, core::Encoding encoding) {
  const std::string named = core::with_query_in_document_encoding(reference, encoding);
  if (base) {
    // A reference that can't be parsed against the base falls through and is kept as written, so
    // the link isn't lost.
    if (auto url = core::Url::parse(named, *base)) return std::string(url->href());
  }
  return named;
}

bool is_text_node(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

// The text of the descendants: text nodes, " " for br, the alt of images;
// script, style and noscript give nothing. Not yet collapsed.
std::string inline_text(const GumboNode* element, bool escape) {
  std::string out;
  std::vector<const GumboNode*> stack;
  auto push_children = [&](const GumboNode* node) {
    const GumboVector* children = css::tree_children(node);
    if (!children) return;
    // Children are pushed last to first, so they pop in document order. Counting down to 1 and
    // reading i - 1 keeps the unsigned index from wrapping, also when there are no children.
    for (unsigned i = children->length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  };
  push_children(element);
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (is_text_node(node)) {
      out += escaped(node->v.text.text, escape);
    } else if (css::is_element(node)) {
      if (is_named(node, "br")) {
        out += ' ';
      } else if (is_named(node, "img")) {
        out += escaped(attribute(node, "alt"), escape);
      } else if (!is_named(node, "script") && !is_named(node, "style") && !is_named(node, "noscript")) {
        push_children(node);
      }
    }
  }
  return out;
}

// Every descendant text, as it is.
std::string raw_text(const GumboNode* element) {
  std::string out;
  // Starts with the element itself, whereas inline_text starts with its children. No escaping and
  // no collapsing happen here, since code must keep its line feeds and indentation.
  std::vector<const GumboNode*> stack{element};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (is_text_node(node)) {
      out += node->v.text.text;
      continue;
    }
    const GumboVector* children = css::tree_children(node);
    if (!children) continue;
    for (unsigned i = children->length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  return out;
}

// Strips white space at line ends, folds each run of blank lines into one, trims both ends and
// adds one line feed: "a  \n\n\n\nb" gives "a\n\nb\n", and empty input gives "\n". It runs on each
// finished blockquote and again on the whole page.
std::string final_tidy(std::string_view text) {
  std::string out;
  bool in_blank_run = false;
  std::size_t start = 0;
  // The `<=` lets empty text and the empty piece after a final line feed take a turn; the break
  // below ends the loop at the last line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Trailing white space goes; leading stays (list indentation).
    while (!line.empty() && ends_with_space(line)) {
      // Removes a whole character, not a byte, or a multibyte space would leave broken UTF-8
      // behind.
      std::size_t cut = line.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line = line.substr(0, cut);
    }
    if (!line.empty()) {
      out.append(line);
      out += '\n';
      in_blank_run = false;
    } else if (!in_blank_run) {
      out += '\n';
      in_blank_run = true;
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  std::string trimmed(core::text::trim_white_space(out));
  trimmed += '\n';
  return trimmed;
}

// One open ul or ol. `next` is the number of the coming item and is read for ordered lists only.
struct ListLevel {
  bool ordered = false;
  std::uint64_t next = 1;
};

// One output under construction: the main one, or that of a blockquote.
struct Output {
  std::string text;
  // Open lists, outermost first. Each Output has its own, so a list inside a blockquote starts
  // unindented even when the quote sits in a list item.
  std::vector<ListLevel> lists;
  // White space was met but not written; the next inline piece decides whether it becomes a space.
  bool pending_space = false;

  // Writes inline content, preceded by one space if one is pending. The space is dropped at the
  // start of the text and after a space, a line feed or an opening bracket, so indentation between
  // block tags leaves no trace.
  void inline_piece(std::string_view piece) {
    if (pending_space && !text.empty()) {
      const char last = text.back();
      if (last != ' ' && last != '(' && last != '\n' && last != '[') text += ' ';
    }
    pending_space = false;
    text.append(piece);
  }
  void line_break() {
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  // Ensures a blank line before what follows without stacking them: "a" gains two line feeds,
  // "a\n" gains one, and "a\n\n" or empty text gains none.
  void blank_line_break() {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty() || text.ends_with("\n\n")) return;
    text += text.back() == '\n' ? "\n" : "\n\n";
  }
};

// What leave must do once an element's children are done; enter chooses it and the frame carries
// it.
enum class Exit : std::uint8_t { nothing, paragraph, block, list, list_item, blockquote };

// An element whose children are being walked; next_child is where the walk resumes after a child's
// subtree.
struct Frame {
  const GumboNode* node;
  unsigned next_child = 0;
  Exit exit = Exit::nothing;
};

class Converter {
 public:
  // Keeps a reference to the options, so they must outlive the converter.
  Converter(const MarkdownOptions& options, std::optional<core::Url> base, bool skip_chrome)
      : options_(options), base_(std::move(base)), skip_chrome_(skip_chrome) {
    outputs_.emplace_back();
  }

  std::string convert(const GumboNode* start) {
    // The start node goes straight on the stack without passing through enter, so neither the
    // exclusions nor the chrome rule is tested on it, only on what lies below.
    std::vector<Frame> stack{{start, 0, Exit::nothing}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const GumboVector* children = css::tree_children(frame.node);
      if (!children || frame.next_child >= children->length) {
        // Copied before the pop, because `frame` refers into the vector and dies with it. For the
        // same reason next_child is advanced below before a push can move the frames.
        const Exit exit = frame.exit;
        stack.pop_back();
        leave(exit);
        continue;
      }
      const GumboNode* child = static_cast<const GumboNode*>(children->data[frame.next_child++]);
      if (is_text_node(child)) {
        text_node(child->v.text.text);
      } else if (css::is_element(child)) {
        // No exit action means the subtree is either left out or already written by enter, so it
        // must not be walked again.
        if (auto exit = enter(child)) stack.push_back({child, 0, *exit});
      }
    }
    // Every blockquote has closed its own output by now, so this is the page's.
    return final_tidy(out().text);
  }

 private:
  Output& out() { return outputs_.back(); }

  void text_node(std::string_view text) {
    // Space at either edge is remembered rather than written, as collapse removes it: "a" then "
    // b" in two spans gives "a b", while "a" then "b" gives "ab". A text of white space alone just
    // sets the flag.
    if (starts_with_space(text)) out().pending_space = true;
    const std::string piece = collapse(escaped(text, options_.escape));
    if (!piece.empty()) out().inline_piece(piece);
    if (ends_with_space(text)) out().pending_space = true;
  }

  std::string resolved(std::string_view reference) const {
    return resolved_reference(reference, base_ ? &*base_ : nullptr, options_.document_encoding);
  }

  bool excluded(const GumboNode* element) {
    for (const auto& list : options_.exclude_selectors) {
      if (css::matches(list, element, &match_)) return true;
    }
    return false;
  }

  // Writes what the element gives at its start; gives the exit action when
  // its children are to be converted.
  std::optional<Exit> enter(const GumboNode* e) {
    const std::string_view name = css::element_name(e);
    auto is = [&](std::string_view n) { return css::ascii_iequals(name, n); };
    // Must come before the block case below, which treats these same elements as ordinary blocks
    // when chrome is kept.
    if (skip_chrome_ && (is("nav") || is("aside") || is("header") || is("footer"))) return std::nullopt;
    if (excluded(e)) return std::nullopt;
    if (is("head") || is("script") || is("style") || is("noscript") || is("template") || is("svg")) {
      return std::nullopt;
    }
    // h1 to h6; the digit test keeps hr out. The digit gives the number of marks, so h2 writes "##
    // ". The heading is flattened by inline_text, so a link inside it keeps its text but not its
    // address.
    if (name.size() == 2 && (name[0] == 'h' || name[0] == 'H') && name[1] >= '1' && name[1] <= '6') {
      const std::string text = collapse(inline_text(e, options_.escape));
      if (!text.empty()) {
        out().blank_line_break();
        out().text += std::string(static_cast<std::size_t>(name[1] - '0'), '#') + " " + text + "\n\n";
      }
      return std::nullopt;
    }
    if (is("p")) {
      out().blank_line_break();
      return Exit::paragraph;
    }
    if (is("div") || is("main") || is("form") || is("section") || is("article") || is("figure") ||
        is("figcaption") || is("nav") || is("aside") || is("header") || is("footer")) {
      // Blocks ask for a new line, not a blank one: two divs give "a\nb", while paragraphs are set
      // apart by an empty line.
      out().line_break();
      return Exit::block;
    }
    if (is("a")) {
      const std::string text = collapse(inline_text(e, options_.escape));
      bool has_href = false;
      const std::string_view href = attribute(e, "href", &has_href);
      // A link without href, or to a fragment of the page, is reduced to its text; one with no
      // text writes nothing. An image inside counts through its alt text.
      if (has_href && !text.empty() && !href.starts_with("#")) {
        out().inline_piece("[" + text + "](" + resolved(href) + ")");
      } else if (!text.empty()) {
        out().inline_piece(text);
      }
      return std::nullopt;
    }
    if (is("img")) {
      bool has_src = false;
      const std::string_view src = attribute(e, "src", &has_src);
      if (has_src) {
        out().inline_piece("![" + escaped(attribute(e, "alt"), options_.escape) + "](" + resolved(src) + ")");
      }
      return std::nullopt;
    }
    if (is("b") || is("strong") || is("i") || is("em") || is("code")) {
      // The content is flattened, so nested emphasis adds no marks of its own: an i inside a b
      // gives just "**x**". Empty elements write no marks, which would otherwise stand as stray
      // asterisks.
      const std::string text = collapse(inline_text(e, options_.escape));
      const std::string_view mark = is("code") ? "`" : (is("b") || is("strong")) ? "**" : "*";
      if (!text.empty()) out().inline_piece(std::string(mark) + text + std::string(mark));
      return std::nullopt;
    }
    if (is("pre")) {
      std::string text = raw_text(e);
      out().blank_line_break();
      // Drops line feeds at both ends but not spaces, so the first code line keeps its
      // indentation. For "\nab\n\n" first is 1 and the last kept index 2, giving length 2. Text of
      // nothing but line feeds gives an empty block.
      const std::size_t first = text.find_first_not_of('\n');
      text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of('\n') - first + 1);
      out().text += "```\n" + text + "\n```\n\n";
      return std::nullopt;
    }
    if (is("br")) {
      out().text += "  \n";
      return std::nullopt;
    }
    if (is("hr")) {
      out().blank_line_break();
      out().text += "---\n\n";
      return std::nullopt;
    }
    if (is("ul") || is("ol")) {
      // Ends the parent item's line, so a nested list follows directly beneath it; only an
      // outermost list gets a blank line before it.
      out().line_break();
      if (out().lists.empty()) out().blank_line_break();
      out().lists.push_back({is("ol"), 1});
      return Exit::list;
    }
    if (is("li")) {
      Output& o = out();
      o.line_break();
      // Two spaces per enclosing list: an item at depth 2 is indented by 2, one at depth 3 by 4.
      if (o.lists.size() > 1) o.text.append(2 * (o.lists.size() - 1), ' ');
      // An li outside any list finds no open level and is written with a dash.
      if (!o.lists.empty() && o.lists.back().ordered) {
        o.text += std::to_string(o.lists.back().next++) + ".";
      } else {
        o.text += "-";
      }
      o.text += ' ';
      return Exit::list_item;
    }
    if (is("blockquote")) {
      // The quote is collected apart, because its lines can be prefixed only once they are
      // complete. leave removes this output again.
      outputs_.emplace_back();
      return Exit::blockquote;
    }
    if (is("table")) {
      table(e);
      return std::nullopt;
    }
    // Any other element, such as span, is transparent: its children are converted in place.
    return Exit::nothing;
  }

  void leave(Exit exit) {
    switch (exit) {
      case Exit::nothing: return;
      case Exit::paragraph: out().blank_line_break(); return;
      case Exit::block:
      case Exit::list_item: out().line_break(); return;
      case Exit::list:
        // Removes the level enter pushed. Quotes opened inside the list are closed by now, so
        // out() is the output that holds it.
        out().lists.pop_back();
        if (out().lists.empty()) out().blank_line_break();
        return;
      case Exit::blockquote: {
        // Tidied text ends with a line feed, so the search in the loop below always finds one. A
        // nested quote arrives here already prefixed and gets a second mark, as "> > x".
        const std::string quoted = final_tidy(out().text);
        outputs_.pop_back();
        // After the pop, out() is the enclosing output, which receives the quote.
        out().blank_line_break();
        std::size_t start = 0;
        while (start < quoted.size()) {
          const std::size_t end = quoted.find('\n', start);
          out().text += "> " + quoted.substr(start, end - start) + "\n";
          start = end + 1;
        }
        out().text += '\n';
        return;
      }
    }
  }

  void table(const GumboNode* e) {
    // Parsed once, on first use, and kept for later tables.
    static const auto rows_selector = std::make_shared<css::SelectorList>(*css::parse_selector_list("tr"));
    static const auto cells_selector = std::make_shared<css::SelectorList>(*css::parse_selector_list("th,td"));
    std::vector<std::vector<std::string>> rows;
    std::size_t columns = 0;
    for (const GumboNode* tr : css::select_all(*rows_selector, e)) {
      std::vector<std::string> cells;
      for (const GumboNode* cell : css::select_all(*cells_selector, tr)) {
        std::string text = collapse(inline_text(cell, options_.escape));
        std::string piped;
        for (char c : text) {
          // Escaped whatever options_.escape says, since a bare pipe would start a new column:
          // "1|2" becomes "1\|2".
          if (c == '|') piped += '\\';
          piped += c;
        }
        cells.push_back(std::move(piped));
      }
      // Rows without cells don't count, so the header is the first row that has some, be they th
      // or td.
      if (cells.empty()) continue;
      columns = std::max(columns, cells.size());
      rows.push_back(std::move(cells));
    }
    if (rows.empty()) return;
    Output& o = out();
    o.blank_line_break();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // Pads short rows with empty cells up to the widest row, so every line has the same number
      // of columns.
      rows[r].resize(columns);
      o.text += "| ";
      for (std::size_t c = 0; c < columns; ++c) {
        if (c) o.text += " | ";
        o.text += rows[r][c];
      }
      o.text += " |\n";
      // The delimiter line must follow the first row for the text to read as a Markdown table; two
      // columns give "| --- | --- |".
      if (r == 0) {
        o.text += "|";
        for (std::size_t c = 0; c < columns; ++c) {
          if (c) o.text += "|";
          o.text += " --- ";
        }
        o.text += "|\n";
      }
    }
    o.text += '\n';
  }

  const MarkdownOptions& options_;
  const std::optional<core::Url> base_;
  const bool skip_chrome_;
  // Never empty: the page's output at the bottom, then one per open blockquote. Adding one may
  // move the others, so a reference from out() must not be held across it.
  std::vector<Output> outputs_;
  css::MatchContext match_;
};

// The one base links resolve against: the document's first <base href>
// read against the given base (alone when none is given), as the crawl
// reads it; else the given base, none when links stay as written.
std::optional<core::Url> document_base(const GumboNode* root, const MarkdownOptions& options) {
  static const auto base = std::make_shared<css::SelectorList>(*css::parse_selector_list("base[href]"));
  // Searched from the root, not the body, because base normally sits in the head.
  if (const GumboNode* element = css::select_first(*base, root)) {
    const std::string href = resolved_reference(core::text::trim_white_space(attribute(element, "href")),
                                                options.base_url ? &*options.base_url : nullptr,
                                                options.document_encoding);
    if (auto url = core::Url::parse(href)) return std::move(*url);
  }
  // Tested only after the page's own base, which therefore wins even when links are to stay as
  // written.
  if (options.links_as_written) return std::nullopt;
  return options.base_url;
}

const GumboNode* first_body(const GumboNode* root) {
  static const auto body = std::make_shared<css::SelectorList>(*css::parse_selector_list("body"));
  const GumboNode* found = css::select_first(*body, root);
  return found ? found : root;
}

}  // namespace

std::string html_to_markdown(std::string_view html, const MarkdownOptions& options) {
  // Owns the tree that the start node and all attribute views point into, so it must live until
  // the conversion ends.
  const parse::HtmlDocument doc = parse::HtmlDocument::parse(html);
  const GumboNode* start = first_body(doc.root());
  const std::optional<core::Url> base = document_base(doc.root(), options);
  if (!options.main_content) return Converter(options, base, false).convert(start);
  static const std::vector<css::SelectorList> builtin = [] {
    std::vector<css::SelectorList> lists;
    for (const char* s : {"main", "article", "[role=main]"}) lists.push_back(*css::parse_selector_list(s));
    return lists;
  }();
  // Selector order decides, not page order: the caller's selectors come first, then main, even if
  // an article stands earlier in the page.
  for (const auto* lists : {&options.content_selectors, &builtin}) {
    for (const css::SelectorList& list : *lists) {
      if (const GumboNode* content = css::select_first(list, start)) {
        // Chrome is kept inside matched content, so an article's own header stays in the result.
        return Converter(options, base, false).convert(content);
      }
    }
  }
  // Nothing matched: the whole body is converted, less nav, aside, header and footer.
  return Converter(options, base, true).convert(start);
}

}  // namespace quarnel::exporting
