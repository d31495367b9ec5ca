#include "parse/xpath_extractor.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

std::string_view as_view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

struct Capture {
  std::string message;
};

void capture_structured(void* user, xmlError* error) {
  auto* capture = static_cast<Capture*>(user);
  if (capture && error && error->message && capture->message.empty()) {
    capture->message = std::string(core::text::trim_white_space(error->message));
  }
}

// --- the engine's work, counted in its own operation count ---
//
// The engine counts its steps against the context's operation limit; the
// strings its functions make are counted there too, a unit a byte, so one
// limit bounds both. A function that would pass it fails the evaluation as
// the engine's own limit does.

bool charge(xmlXPathParserContextPtr ctxt, std::uint64_t units) {
  xmlXPathContextPtr c = ctxt->context;
  if (c->opLimit != 0 && units > c->opLimit - std::min(c->opLimit, c->opCount)) {
    c->opCount = c->opLimit;
    xmlXPathErr(ctxt, XPATH_OP_LIMIT_EXCEEDED);
    return false;
  }
  c->opCount += units;
  return true;
}

bool charge_result(xmlXPathParserContextPtr ctxt) {
  if (ctxt->error != XPATH_EXPRESSION_OK) return false;
  const xmlXPathObject* v = ctxt->value;
  return !v || v->type != XPATH_STRING || !v->stringval || charge(ctxt, static_cast<std::uint64_t>(xmlStrlen(v->stringval)));
}

// The top `nargs` values of the stack that are node sets (or, with
// `all`, of any kind) turned into their strings, each charged by its
// length: the string of a node set is where a function's work lies.
bool args_as_strings(xmlXPathParserContextPtr ctxt, int nargs, bool all) {
  if (nargs > ctxt->valueNr) return true;  // the function itself reports the arity
  for (int i = ctxt->valueNr - nargs; i < ctxt->valueNr; ++i) {
    xmlXPathObjectPtr& v = ctxt->valueTab[i];
    if (!v || v->type == XPATH_STRING || (!all && v->type != XPATH_NODESET)) continue;
    v = xmlXPathConvertString(v);
    if (!v) {
      xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
      return false;
    }
    if (!charge(ctxt, static_cast<std::uint64_t>(xmlStrlen(v->stringval)))) return false;
  }
  return true;
}

// A function of strings (or numbers, which a node set gives as the number
// of its string): the same function, with its work counted.
template <xmlXPathFunction F>
void counted(xmlXPathParserContextPtr ctxt, int nargs) {
  if (!args_as_strings(ctxt, nargs, false)) return;
  F(ctxt, nargs);
  charge_result(ctxt);
}

// concat(): the engine's own appends each argument to all before it, so
// many arguments cost their square; joined once instead.
void counted_concat(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs < 2 || nargs > ctxt->valueNr) {
    xmlXPathConcatFunction(ctxt, nargs);
    return;
  }
  if (!args_as_strings(ctxt, nargs, true)) return;
  std::string joined;
  for (int i = ctxt->valueNr - nargs; i < ctxt->valueNr; ++i) joined += as_view(ctxt->valueTab[i]->stringval);
  if (!charge(ctxt, joined.size())) return;
  for (int i = 0; i < nargs; ++i) xmlXPathFreeObject(valuePop(ctxt));
  valuePush(ctxt, xmlXPathNewString(reinterpret_cast<const xmlChar*>(joined.c_str())));
}

// sum(): the number of each node's string, each string charged.
void counted_sum(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs != 1 || !ctxt->value || ctxt->value->type != XPATH_NODESET) {
    xmlXPathSumFunction(ctxt, nargs);
    return;
  }
  xmlXPathObjectPtr set = valuePop(ctxt);
  double total = 0;
  bool within = true;
  for (int i = 0; within && set->nodesetval && i < set->nodesetval->nodeNr; ++i) {
    XmlText text(xmlXPathCastNodeToString(set->nodesetval->nodeTab[i]));
    within = charge(ctxt, text ? static_cast<std::uint64_t>(xmlStrlen(text.get())) : 0);
    if (within) total += xmlXPathStringEvalNumber(text.get());
  }
  xmlXPathFreeObject(set);
  if (within) valuePush(ctxt, xmlXPathNewFloat(total));
}

// --- the strings the engine makes on its own, counted as it makes them ---
//
// A comparison with a node set, string-length() or number() without an
// argument, id() and the like build the string of each node they meet:
// on deep markup with much text each is as long as the text beneath it,
// and no step of the engine says so. Every allocation the engine makes
// while an expression is evaluated on this thread is counted in its
// operation count, a unit a byte; one past the limit uses the count up, so
// the engine ends the evaluation at its next step through its own limit.
// The allocation itself is still made: the engine's paths for memory it
// could not have leak what they had built. Outside an evaluation the
// allocator is the plain one.

thread_local xmlXPathContext* t_counted = nullptr;
thread_local bool t_over = false;

void count_bytes(std::size_t bytes) {
  xmlXPathContext* c = t_counted;
  if (c == nullptr || t_over) return;
  if (bytes > c->opLimit - std::min(c->opLimit, c->opCount)) {
    c->opCount = c->opLimit;
    t_over = true;
    return;
  }
  c->opCount += bytes;
}

void* counted_malloc(std::size_t bytes) {
  count_bytes(bytes);
  return std::malloc(bytes);
}
void* counted_realloc(void* block, std::size_t bytes) {
  count_bytes(bytes);
  return std::realloc(block, bytes);
}
void counted_free(void* block) { std::free(block); }
char* counted_strdup(const char* text) {
  const std::size_t bytes = std::strlen(text) + 1;
  count_bytes(bytes);
  auto* copy = static_cast<char*>(std::malloc(bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

// Set before the program's threads start: libxml2 reads its allocator from
// globals.
bool install_counted_allocator() {
  return xmlGcMemSetup(counted_free, counted_malloc, counted_malloc, counted_realloc, counted_strdup) == 0;
}
[[maybe_unused]] const bool g_counted_allocator = install_counted_allocator();

// Counts the engine's allocations against `ctx` for its lifetime.
class CountedEvaluation {
 public:
  explicit CountedEvaluation(xmlXPathContext* ctx) {
    t_counted = ctx;
    t_over = false;
  }
  ~CountedEvaluation() { t_counted = nullptr; }
  CountedEvaluation(const CountedEvaluation&) = delete;
  CountedEvaluation& operator=(const CountedEvaluation&) = delete;
  bool over() const { return t_over; }
};

struct CountedFunction {
  std::string_view name;
  xmlXPathFunction function;
};

constexpr CountedFunction kCountedFunctions[] = {
    {"string", counted<xmlXPathStringFunction>},
    {"string-length", counted<xmlXPathStringLengthFunction>},
    {"concat", counted_concat},
    {"contains", counted<xmlXPathContainsFunction>},
    {"starts-with", counted<xmlXPathStartsWithFunction>},
    {"substring", counted<xmlXPathSubstringFunction>},
    {"substring-before", counted<xmlXPathSubstringBeforeFunction>},
    {"substring-after", counted<xmlXPathSubstringAfterFunction>},
    {"normalize-space", counted<xmlXPathNormalizeFunction>},
    {"translate", counted<xmlXPathTranslateFunction>},
    {"number", counted<xmlXPathNumberFunction>},
    {"lang", counted<xmlXPathLangFunction>},
    {"sum", counted_sum},
};

xmlXPathFunction counted_function(void*, const xmlChar* name, const xmlChar* ns_uri) {
  if (ns_uri) return nullptr;
  for (const CountedFunction& f : kCountedFunctions) {
    if (f.name == as_view(name)) return f.function;
  }
  return nullptr;  // the engine's own
}

void prepare_thread() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  xmlSetGenericErrorFunc(nullptr, ignore_generic);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

std::string attribute_value(xmlAttr* attr) {
  XmlText v(xmlNodeListGetString(attr->doc, attr->children, 1));
  return std::string(core::text::trim_white_space(as_view(v.get())));
}

// The text beneath `node` as xmlNodeGetContent concatenates it (text and
// CDATA of every descendant, in document order), collapsed into `out`;
// walked through the tree's own links, without recursion, and only as far
// as `out` and the visits allow. False when the visits ran out.
bool gather_text(xmlNode* node, core::text::CollapsedText& out, std::size_t& visits) {
  xmlNode* n = node->children;
  while (n) {
    if (visits == 0) return false;
    --visits;
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      if (!out.append(as_view(n->content))) return true;
    } else if (n->children && n->children->type != XML_ENTITY_DECL && n->type != XML_ENTITY_REF_NODE) {
      n = n->children;
      continue;
    }
    while (n && n != node && !n->next) n = n->parent;
    if (!n || n == node) break;
    n = n->next;
  }
  return true;
}

void add_collapsed(std::string_view text, ExtractionBudget& budget, std::vector<std::string>& out) {
  core::text::CollapsedText collapsed(budget.value_bytes());
  collapsed.append(text);
  const bool cut = collapsed.cut();
  budget.add(out, collapsed.take(), cut);
}

// At most one value for a node of the result; false when it had one to give
// but the budget has no room for it.
bool add_node(xmlNode* node, std::string_view attribute, ExtractionBudget& budget, std::vector<std::string>& out) {
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      if (!budget.has_room()) return false;
      add_collapsed(as_view(node->content), budget, out);
      return true;
    case XML_ELEMENT_NODE:
      if (!attribute.empty()) {
        for (xmlAttr* a = node->properties; a; a = a->next) {
          if (as_view(a->name) == attribute) {
            if (!budget.has_room()) return false;
            budget.add_text(out, attribute_value(a));
            return true;
          }
        }
        return true;
      } else {
        if (!budget.has_room()) return false;
        core::text::CollapsedText text(budget.value_bytes());
        const bool whole = gather_text(node, text, budget.visits_left());
        const bool cut = text.cut() || !whole;
        budget.add(out, text.take(), cut);
      }
      return true;
    case XML_ATTRIBUTE_NODE:
      if (!budget.has_room()) return false;
      budget.add_text(out, attribute_value(reinterpret_cast<xmlAttr*>(node)));
      return true;
    default:
      return true;  // documents, comments, processing instructions, namespaces
  }
}

}  // namespace

core::Result<std::vector<std::string>, std::string> evaluate_xpath(std::string_view html,
                                                                    std::string_view expr,
                                                                    std::string_view attribute) {
  ExtractionBudget budget;
  return evaluate_xpath(html, expr, attribute, budget);
}

core::Result<std::vector<std::string>, std::string> evaluate_xpath(std::string_view html,
                                                                    std::string_view expr,
                                                                    std::string_view attribute,
                                                                    ExtractionBudget& budget) {
  prepare_thread();
  if (html.size() > static_cast<std::size_t>(INT_MAX)) {
    return core::fail(std::string("parse error: document too large"));
  }
  RuleWork& work = budget.work();
  // The engine's reader reads the page anew for each expression; with no
  // work left after it, the engine would read a limit of 0 as none.
  if (!work.spend(html.size()) || (work.left() == 0 && !work.spend(1))) {
    std::vector<std::string> values;
    budget.close(values);
    return values;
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
  xmlXPathRegisterFuncLookup(ctx.get(), counted_function, nullptr);
  ctx->opLimit = static_cast<unsigned long>(std::min<std::uint64_t>(work.left(), ULONG_MAX));
  ctx->opCount = 0;
  std::unique_ptr<xmlXPathObject, ObjectFree> result;
  bool over = false;
  {
    CountedEvaluation counted(ctx.get());
    result.reset(xmlXPathCompiledEval(comp.get(), ctx.get()));
    over = counted.over() || (!result && ctx->opCount >= ctx->opLimit);
  }
  (void)work.spend(over ? work.left() + 1 : ctx->opCount);
  if (over) {
    // Stopped at the page's limit: no result, said by the mark.
    std::vector<std::string> values;
    budget.close(values);
    return values;
  }
  if (!result) {
    return core::fail("Error applying expression " +
                      (capture.message.empty() ? std::string("failed") : capture.message));
  }

  std::vector<std::string> values;
  switch (result->type) {
    case XPATH_NODESET:
      if (result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
          if (!add_node(result->nodesetval->nodeTab[i], attribute, budget, values)) {
            budget.close(values);
            break;
          }
        }
      }
      break;
    case XPATH_BOOLEAN:
    case XPATH_NUMBER:
    case XPATH_STRING: {
      if (!budget.has_room()) {
        budget.close(values);
        break;
      }
      XmlText number(result->type == XPATH_NUMBER ? xmlXPathCastNumberToString(result->floatval) : nullptr);
      const std::string_view text = result->type == XPATH_BOOLEAN  ? std::string_view(result->boolval ? "true" : "false")
                                    : result->type == XPATH_NUMBER ? as_view(number.get())
                                                                   : as_view(result->stringval);
      budget.add_text(values, text);
      break;
    }
    default:
      break;
  }
  return values;
}

}  // namespace quarnel::parse
