#include "parse/xpath_extractor.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <climits>
#include <memory>
#include <mutex>

#include "core/text/unicode.h"

namespace quarnel::parse {
namespace {

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
  void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct CompFree {
  void operator()(xmlXPathCompExpr* c) const { xmlXPathFreeCompExpr(c); }
};
struct ObjectFree {
  void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};
struct XmlFree {
  void operator()(xmlChar* s) const { xmlFree(s); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

// libxml2 keeps its error handlers per thread; errors go to the captured
// message, never to standard error.
void ignore_generic(void*, const char*, ...) {}

struct Capture {
  std::string message;
};

void capture_structured(void* user, xmlError* error) {
  auto* capture = static_cast<Capture*>(user);
  if (capture && error && error->message && capture->message.empty()) {
    capture->message = std::string(core::text::trim_white_space(error->message));
  }
}

void prepare_thread() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  xmlSetGenericErrorFunc(nullptr, ignore_generic);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

std::string text_of(const xmlChar* s) {
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

std::string_view as_view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

std::string attribute_value(xmlAttr* attr) {
  XmlText v(xmlNodeListGetString(attr->doc, attr->children, 1));
  return std::string(core::text::trim_white_space(as_view(v.get())));
}

void add_node(xmlNode* node, std::string_view attribute, std::vector<std::string>& out) {
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      out.push_back(core::text::collapse_white_space(as_view(node->content)));
      return;
    case XML_ELEMENT_NODE:
      if (!attribute.empty()) {
        for (xmlAttr* a = node->properties; a; a = a->next) {
          if (as_view(a->name) == attribute) {
            out.push_back(attribute_value(a));
            return;
          }
        }
        return;
      } else {
        XmlText content(xmlNodeGetContent(node));
        out.push_back(core::text::collapse_white_space(as_view(content.get())));
      }
      return;
    case XML_ATTRIBUTE_NODE:
      out.push_back(attribute_value(reinterpret_cast<xmlAttr*>(node)));
      return;
    default:
      return;  // documents, comments, processing instructions, namespaces
  }
}

}  // namespace

core::Result<std::vector<std::string>, std::string> evaluate_xpath(std::string_view html,
                                                                    std::string_view expr,
                                                                    std::string_view attribute) {
  prepare_thread();
  if (html.size() > static_cast<std::size_t>(INT_MAX)) {
    return core::fail(std::string("parse error: document too large"));
  }
  xmlResetLastError();
  std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
      html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
      HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE));
  if (!doc) {
    const xmlError* last = xmlGetLastError();
    std::string why = last && last->message ? std::string(core::text::trim_white_space(last->message))
                                            : std::string("the document could not be read");
    return core::fail("parse error: " + why);
  }

  std::unique_ptr<xmlXPathContext, ContextFree> ctx(xmlXPathNewContext(doc.get()));
  if (!ctx) return core::fail(std::string("parse error: out of memory"));
  Capture capture;
  ctx->userData = &capture;
  ctx->error = capture_structured;

  const std::string expression(expr);
  std::unique_ptr<xmlXPathCompExpr, CompFree> comp(
      xmlXPathCtxtCompile(ctx.get(), reinterpret_cast<const xmlChar*>(expression.c_str())));
  if (!comp) {
    return core::fail("Error parsing expression: " +
                      (capture.message.empty() ? std::string("invalid expression") : capture.message));
  }
  std::unique_ptr<xmlXPathObject, ObjectFree> result(xmlXPathCompiledEval(comp.get(), ctx.get()));
  if (!result) {
    return core::fail("Error applying expression " +
                      (capture.message.empty() ? std::string("failed") : capture.message));
  }

  std::vector<std::string> values;
  switch (result->type) {
    case XPATH_NODESET:
      if (result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
          add_node(result->nodesetval->nodeTab[i], attribute, values);
        }
      }
      break;
    case XPATH_BOOLEAN:
      values.emplace_back(result->boolval ? "true" : "false");
      break;
    case XPATH_NUMBER: {
      XmlText s(xmlXPathCastNumberToString(result->floatval));
      values.push_back(text_of(s.get()));
      break;
    }
    case XPATH_STRING:
      values.push_back(text_of(result->stringval));
      break;
    default:
      break;
  }
  return values;
}

}  // namespace quarnel::parse
