#include "crawler/sitemap.h"

#include <algorithm>
#include <memory>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>

#include "core/compress/gzip_reader.h"
#include "core/encoding/utf8.h"
#include "core/text/bounded_number.h"
#include "core/text/unicode.h"

namespace quarnel::crawler {

namespace {

enum class Field { none, loc, lastmod, changefreq, priority };

Field field_named(std::string_view name) {
  if (name == "loc") return Field::loc;
  if (name == "lastmod") return Field::lastmod;
  if (name == "changefreq") return Field::changefreq;
  if (name == "priority") return Field::priority;
  return Field::none;
}


// Never "inf" or "nan": what is stored is a number every reader takes back.
std::optional<double> finite_priority(std::string_view text) { return core::text::read_decimal(text, {".", true}); }

// The reading state, driven by libxml2's SAX callbacks in document order: a
// fatal error stops the callbacks exactly where the document broke, so what
// came before it is kept.
struct SitemapReader {
  SitemapDocument doc;
  bool kind_seen = false;
  std::optional<SitemapEntry> current;
  Field captured = Field::none;
  std::string buffer;
  std::string first_error;
  // libxml2 reports <x/> as a start and an end; both are ignored.
  bool skip_next_end = false;
  // libxml2 checks a declared entity's text by parsing it in a context of its
  // own with these same callbacks; only the document's own context counts.
  void* document_context = nullptr;

  static std::string qualified(const xmlChar* localname, const xmlChar* prefix) {
    std::string name;
    if (prefix != nullptr) {
      name = reinterpret_cast<const char*>(prefix);
      name += ':';
    }
    name += reinterpret_cast<const char*>(localname);
    return name;
  }

  void start(const std::string& name) {
    if (name == "url" || name == "sitemap") {
      current.emplace();
      captured = Field::none;
    } else if (Field f = field_named(name); f != Field::none) {
      if (current) {
        captured = f;
        buffer.clear();
      }
    } else if (name == "urlset") {
      doc.kind = SitemapKind::urlset;
      kind_seen = true;
    } else if (name == "sitemapindex") {
      doc.kind = SitemapKind::sitemapindex;
      kind_seen = true;
    }
  }

  void end(const std::string& name) {
    if (Field f = field_named(name); f != Field::none) {
      if (captured == Field::none || !current) return;
      std::string value(core::text::trim_white_space(buffer));
      if (!value.empty()) {
        switch (captured) {
          case Field::loc: current->loc = std::move(value); break;
          case Field::lastmod: current->lastmod = std::move(value); break;
          case Field::changefreq: current->changefreq = std::move(value); break;
          case Field::priority: current->priority = finite_priority(value); break;
          case Field::none: break;
        }
      }
      captured = Field::none;
    } else if (name == "url" || name == "sitemap") {
      if (current && !current->loc.empty()) doc.entries.push_back(std::move(*current));
      current.reset();
      captured = Field::none;
    }
  }

  void text(const xmlChar* chars, int length) {
    if (captured != Field::none) buffer.append(reinterpret_cast<const char*>(chars), length);
  }
};

void on_start(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
              const xmlChar**, int, int, const xmlChar**) {
  auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
  auto* reader = static_cast<SitemapReader*>(parser->_private);
  if (ctx != reader->document_context) return;
  // At this callback the parser stands right after the attributes.
  const xmlChar* cur = parser->input != nullptr ? parser->input->cur : nullptr;
  if (cur != nullptr && cur[0] == '/' && cur[1] == '>') {
    reader->skip_next_end = true;
    return;
  }
  reader->start(SitemapReader::qualified(localname, prefix));
}

void on_end(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
  auto* reader = static_cast<SitemapReader*>(parser->_private);
  if (ctx != reader->document_context) return;
  if (reader->skip_next_end) {
    reader->skip_next_end = false;
    return;
  }
  reader->end(SitemapReader::qualified(localname, prefix));
}

void on_text(void* ctx, const xmlChar* chars, int length) {
  auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
  auto* reader = static_cast<SitemapReader*>(parser->_private);
  if (ctx == reader->document_context) reader->text(chars, length);
}

// Entity references other than the predefined ones and character references
// add nothing; external entities are never resolved.
void on_reference(void*, const xmlChar*) {}
// A declared entity is kept without its text: libxml2 parses an entity's text
// at its first reference even when it substitutes nothing, so a declaration
// nesting references (an expansion bomb) would cost that work or trip
// libxml2's guard and lose the whole file. External ones become internal and
// empty, so nothing they name is ever opened.
void on_entity_decl(void* ctx, const xmlChar* name, int type, const xmlChar* public_id,
                    const xmlChar* system_id, xmlChar* content) {
  static xmlChar kNothing[] = "";
  switch (type) {
    case XML_INTERNAL_GENERAL_ENTITY:
    case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
      xmlSAX2EntityDecl(ctx, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, kNothing);
      return;
    case XML_INTERNAL_PARAMETER_ENTITY:
    case XML_EXTERNAL_PARAMETER_ENTITY:
      xmlSAX2EntityDecl(ctx, name, XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr, kNothing);
      return;
    default:
      // Unparsed (NDATA) entities are never read; a reference to one is an error.
      xmlSAX2EntityDecl(ctx, name, type, public_id, system_id, content);
  }
}
xmlParserInputPtr on_resolve_entity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void on_external_subset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

void on_error(void* ctx, xmlErrorPtr error) {
  auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
  auto* reader = static_cast<SitemapReader*>(parser->_private);
  if (error == nullptr || error->level != XML_ERR_FATAL || !reader->first_error.empty()) return;
  std::string message = error->message ? error->message : "malformed XML";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  reader->first_error = "line " + std::to_string(error->line) + ": " + message;
}

}  // namespace

std::string sitemap_cut_message(std::uint64_t cap, std::optional<std::uint64_t> size) {
  const std::string whole = size ? std::to_string(*size) + " bytes" : "more than " + std::to_string(cap) + " bytes";
  return whole + ", read to the sitemap cap of " + std::to_string(cap) + "; the URLs after it were not read";
}

core::Result<SitemapDocument, std::string> parse_sitemap_xml(std::string_view bytes, std::size_t max_unpacked,
                                                             std::optional<std::string> cut_before) {
  std::optional<std::string> cut = std::move(cut_before);
  // Why a packed stream stopped short (broken off, damaged, at the cap):
  // what it unpacked to before the stop is the document's part, as a body
  // cut at the limit is, and the stop is its cut.
  std::optional<std::string> gzip_stop;
  std::string text;
  if (core::compress::starts_as_gzip(bytes)) {
    core::compress::GunzippedStart unpacked = core::compress::gunzip_start(bytes, max_unpacked);
    if (unpacked.stopped) gzip_stop = "gzip: " + *unpacked.stopped;
    // A body cut before it was unpacked says its own cut; the stream then
    // stops where the body did.
    if (!cut) cut = gzip_stop;
    core::append_utf8_with_replacement(unpacked.bytes, text);
  } else {
    core::append_utf8_with_replacement(bytes, text);
  }

  // The reader is told the text is UTF-8; a byte-order mark before the
  // first tag would read as text before the document.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);

  xmlSAXHandler sax;
  xmlSAXVersion(&sax, 2);
  sax.startElementNs = on_start;
  sax.endElementNs = on_end;
  sax.startElement = nullptr;
  sax.endElement = nullptr;
  sax.characters = on_text;
  sax.ignorableWhitespace = on_text;
  sax.cdataBlock = on_text;
  sax.reference = on_reference;
  sax.entityDecl = on_entity_decl;
  sax.resolveEntity = on_resolve_entity;
  sax.externalSubset = on_external_subset;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  sax.warning = nullptr;
  sax.error = nullptr;
  sax.fatalError = nullptr;
  sax.serror = on_error;

  SitemapReader reader;
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(
      xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr), xmlFreeParserCtxt);
  if (!parser) return core::fail(std::string("sitemap xml: cannot create the XML parser"));
  // userData is the context itself (nullptr above), so callbacks reach the
  // reader through _private.
  parser->_private = &reader;
  reader.document_context = parser.get();
  // No DTD loading, no entity substitution, no network; the text is UTF-8
  // whatever the declaration says.
  xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  xmlSwitchEncoding(parser.get(), XML_CHAR_ENCODING_UTF8);

  constexpr std::size_t kChunk = 64 * 1024;
  int rc = 0;
  std::size_t offset = 0;
  do {
    std::size_t n = std::min(kChunk, text.size() - offset);
    bool last = offset + n == text.size();
    rc = xmlParseChunk(parser.get(), text.data() + offset, static_cast<int>(n), last ? 1 : 0);
    offset += n;
  } while (rc == 0 && offset < text.size());
  if (rc == 0 && text.empty()) rc = xmlParseChunk(parser.get(), nullptr, 0, 1);
  if (parser->myDoc != nullptr) {
    xmlFreeDoc(parser->myDoc);
    parser->myDoc = nullptr;
  }

  reader.doc.cut = std::move(cut);
  const bool failed = rc != 0 || !parser->wellFormed || !reader.first_error.empty();
  if (failed) {
    // A cut document breaks where it was cut: what came before is its part.
    if (reader.kind_seen && (reader.doc.cut || !reader.doc.entries.empty())) return std::move(reader.doc);
    // No part came before the stream stopped: the stop is the fault.
    if (gzip_stop) return core::fail(std::move(*gzip_stop));
    std::string message = reader.first_error;
    if (message.empty()) {
      const xmlError* last = xmlCtxtGetLastError(parser.get());
      message = last && last->message ? last->message : "malformed XML";
      while (!message.empty() && message.back() == '\n') message.pop_back();
    }
    return core::fail("sitemap xml: " + message);
  }
  if (!reader.kind_seen) return core::fail(std::string(kNotASitemap));
  return std::move(reader.doc);
}


}  // namespace quarnel::crawler
