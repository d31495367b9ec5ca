// A small XML scanner for the <loc> texts of a sitemap: elements, text,
// CDATA, comments, processing instructions and a skipped doctype. It keeps
// only the element stack, so a sitemap of any size reads in one pass, and it
// never expands an entity it does not know (no DTD is ever read).
#include <unordered_set>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "crawler/sitemap.h"
#include "export/url_list.h"
#include "store/query_support.h"

namespace quarnel::exporting {

// The root is passed as written, so a prefix shows in the message.
std::string not_a_sitemap_message(std::string_view root) {
  return "not a sitemap: root element <" + std::string(root) + ">";
}
std::string entry_without_loc_message(std::string_view entry) {
  return "<" + std::string(entry) + "> without <loc>";
}
std::string unknown_entity_message(std::string_view name) {
  return "unknown entity &" + std::string(name) + ";";
}

namespace {

core::Failure<core::CoreError> parse_failure(std::string message) {
  return core::fail(core::CoreError::parse(std::move(message)));
}

// Drops the prefix without looking up its namespace: "image:loc" gives "loc". An image's address
// is kept out by its depth in the stack, not by its prefix.
std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The slash is included so that "<loc/>" yields the name "loc".
bool is_name_end(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>';
}

// Appends `text` with its references decoded.
core::Result<void, core::CoreError> decode_text(std::string_view text, std::string& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const std::size_t semi = text.find(';', amp + 1);
    // Finds where the name really stops, as the next ";" may belong to later text. In "a & b; c"
    // the name ends at the space, before the semicolon, so the reference is refused. Without any
    // ";" the two positions differ as well.
    std::size_t name_end = amp + 1;
    while (name_end < text.size() && text[name_end] != ';' && text[name_end] != '&' &&
           text[name_end] != ' ' && text[name_end] != '\n' && text[name_end] != '\t' &&
           text[name_end] != '\r' && text[name_end] != '<') {
      ++name_end;
    }
    const std::string_view name = text.substr(amp + 1, name_end - amp - 1);
    if (semi != name_end) return parse_failure(unknown_entity_message(name));
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      // Eight digits at most keep the value within 32 bits, even in hex. "&#x;" fails here for
      // having no digits.
      bool ok = !digits.empty() && digits.size() <= 8;
      for (char c : digits) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) {
          ok = false;
          break;
        }
        // For "&#x41;" this goes 4, then 4 * 16 + 1 = 65, the letter A.
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      }
      // Zero, surrogates and values above 0x10FFFF are refused before append_utf8 sees them.
      const bool valid = ok && cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      if (!valid) return parse_failure("invalid character reference &" + std::string(name) + ";");
      core::append_utf8(static_cast<char32_t>(cp), out);
    } else {
      return parse_failure(unknown_entity_message(name));
    }
    // Goes on behind the semicolon, so decoded output is never read again: "&amp;lt;" becomes the
    // text "&lt;" and not "<".
    i = semi + 1;
  }
  return {};
}

// The ">" that ends the markup from `from` on, outside quotes (and, for a
// doctype, outside its bracketed subset); the document's size when none.
std::size_t markup_end(std::string_view doc, std::size_t from, bool brackets) {
  int depth = 0;
  char quote = 0;
  for (std::size_t j = from; j < doc.size(); ++j) {
    const char c = doc[j];
    // Inside quotes only the same quote character counts, so a ">" or the other kind of quote in a
    // value doesn't end the tag.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (brackets && c == '[') {
      ++depth;
    } else if (brackets && c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      return j;
    }
  }
  return doc.size();
}

// The state between pieces of markup. Depth in `stack` decides what an element means: the root is
// at 1, an entry at 2 and its <loc> at 3. `seen` holds the same strings as `locs`, which keeps the
// order of first appearance.
struct Scan {
  std::vector<std::string> stack;  // open element names as written
  std::string root_local;          // "urlset" or "sitemapindex" once seen
  bool in_entry = false;           // inside a url or sitemap child of the root
  bool entry_has_loc = false;
  bool in_loc = false;  // inside the entry's first <loc>
  std::string loc;
  std::vector<std::string> locs;
  std::unordered_set<std::string> seen;

  std::string_view entry_name() const { return root_local == "urlset" ? "url" : "sitemap"; }

  core::Result<void, core::CoreError> text(std::string_view raw, bool cdata) {
    if (!in_loc) {
      if (cdata) return {};
      // Text outside a <loc> is decoded and thrown away, so that a bad reference there still fails
      // the document. CDATA holds no references and can be passed over.
      std::string ignored;
      return decode_text(raw, ignored);
    }
    if (cdata) {
      // Appends, because one <loc> may arrive in several pieces, with text, comments and CDATA
      // mixed.
      loc.append(raw);
      return {};
    }
    return decode_text(raw, loc);
  }

  core::Result<void, core::CoreError> open(std::string_view name, bool self_closing) {
    if (stack.empty()) {
      if (!root_local.empty()) return {};  // content after the root is ignored
      const std::string_view local = local_name(name);
      if (local != "urlset" && local != "sitemapindex") {
        return parse_failure(not_a_sitemap_message(name));
      }
      root_local = std::string(local);
      // A self-closing root leaves the stack empty, so "<urlset/>" is a valid sitemap with no
      // addresses.
      if (!self_closing) stack.emplace_back(name);
      return {};
    }
    // Only direct children of the root count, and only the kind that fits it: "url" in a urlset,
    // "sitemap" in a sitemapindex.
    if (stack.size() == 1 && local_name(name) == entry_name()) {
      in_entry = true;
      entry_has_loc = false;
      // No end tag will follow, so the entry is closed here, which reports the missing <loc>.
      if (self_closing) return close_entry(name);
    } else if (in_entry && stack.size() == 2 && local_name(name) == "loc") {
      if (!entry_has_loc) {
        entry_has_loc = true;
        // "<loc/>" counts as present, so the entry is accepted, but it collects no text and adds
        // no address.
        in_loc = !self_closing;
        loc.clear();
      }
    }
    // Reached for ignored elements too, such as a second <loc>, so that their end tags find a
    // match.
    if (!self_closing) stack.emplace_back(name);
    return {};
  }

  core::Result<void, core::CoreError> close(std::string_view name) {
    // Compares names as written, with prefix and case, so "</loc>" does not close "<s:loc>".
    if (stack.empty() || stack.back() != name) {
      return parse_failure("mismatched end tag </" + std::string(name) + ">");
    }
    stack.pop_back();
    // Measured after the pop: leaving the <loc> at depth 3 gives 2. An element nested inside it
    // leaves at least 3, so collecting goes on.
    if (in_loc && stack.size() == 2) {
      in_loc = false;
      add_loc();
    } else if (in_entry && stack.size() == 1) {
      return close_entry(name);
    }
    return {};
  }

  core::Result<void, core::CoreError> close_entry(std::string_view name) {
    in_entry = false;
    if (!entry_has_loc) return parse_failure(entry_without_loc_message(name));
    return {};
  }

  void add_loc() {
    // Trimmed before the duplicate check, so addresses that differ only in surrounding white space
    // count as one. Empty ones and repeats are dropped without an error.
    std::string text(core::text::trim_white_space(loc));
    if (!text.empty() && seen.insert(text).second) locs.push_back(std::move(text));
  }
};

}  // namespace

core::Result<std::vector<std::string>, core::CoreError> sitemap_locs(std::string_view bytes) {
  // `doc` and the names cut from it are views, so `unpacked` must live until the scan is over.
  auto unpacked = crawler::maybe_gunzip(bytes);
  if (!unpacked) return parse_failure(unpacked.error());
  std::string_view doc = *unpacked;
  // Byte positions in later messages count from behind this mark, in the unpacked text.
  if (doc.substr(0, 3) == "\xEF\xBB\xBF") doc.remove_prefix(3);

  Scan scan;
  std::size_t i = 0;
  while (i < doc.size()) {
    const std::size_t lt = doc.find('<', i);
    if (lt == std::string_view::npos) {
      STORE_CHECK(scan.text(doc.substr(i), false));
      break;
    }
    if (lt > i) STORE_CHECK(scan.text(doc.substr(i, lt - i), false));
    const std::string_view rest = doc.substr(lt);
    // Markup that never ends leaves the document open at this point.
    auto skip_to = [&](std::string_view end) -> bool {
      const std::size_t at = doc.find(end, lt);
      if (at == std::string_view::npos) return false;
      i = at + end.size();
      return true;
    };
    // Comments and CDATA also start with "<!", so both have to be tested before the doctype
    // branch.
    if (rest.starts_with("<!--")) {
      if (!skip_to("-->")) break;
    } else if (rest.starts_with("<![CDATA[")) {
      const std::size_t end = doc.find("]]>", lt + 9);
      if (end == std::string_view::npos) break;
      // The opening mark is 9 characters long; what lies between it and "]]>" is passed on
      // undecoded.
      STORE_CHECK(scan.text(doc.substr(lt + 9, end - lt - 9), true));
      i = end + 3;
    } else if (rest.starts_with("<?")) {
      if (!skip_to("?>")) break;
    } else if (rest.starts_with("<!")) {
      // A doctype, with an internal subset in brackets that may hold ">".
      const std::size_t j = markup_end(doc, lt + 2, true);
      if (j >= doc.size()) break;
      i = j + 1;
    } else {
      const bool closing = rest.size() > 1 && rest[1] == '/';
      std::size_t j = lt + (closing ? 2 : 1);
      const std::size_t name_start = j;
      while (j < doc.size() && !is_name_end(doc[j])) ++j;
      const std::string_view name = doc.substr(name_start, j - name_start);
      // Attributes: quoted values may hold ">" and "/".
      j = markup_end(doc, j, false);
      // Markup without an end stops the loop rather than failing here; the checks after it then
      // report an empty document or unclosed elements.
      if (j >= doc.size()) break;
      if (name.empty()) return parse_failure("malformed tag at byte " + std::to_string(lt));
      if (closing) {
        STORE_CHECK(scan.close(name));
      } else {
        // `j` is at the closing ">", so the character before it tells whether the tag closes
        // itself. In a tag ending in "/" within quotes that character is the quote.
        STORE_CHECK(scan.open(name, doc[j - 1] == '/'));
      }
      i = j + 1;
    }
  }
  // Checked before the stack, which is empty too when no root was found; a document cut off inside
  // its root passes here and fails at the next check.
  if (scan.root_local.empty()) return parse_failure(std::string(kEmptyDocument));
  if (!scan.stack.empty()) return parse_failure(std::string(kUnclosedElements));
  return std::move(scan.locs);
}

}  // namespace quarnel::exporting
