#include "plugins/api/page_view.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/text/ascii.h"
#include "core/url/url.h"

namespace quarnel::plugins {

using rhai::Str;
using rhai::Value;

namespace {

// Keys of the views as immortal strings: built once, shared by every
// thread, never counted or freed.
Str key(std::string_view name) {
  static std::mutex mutex;
  static std::unordered_map<std::string, Str>* keys = new std::unordered_map<std::string, Str>();
  std::lock_guard lock(mutex);
  auto it = keys->find(std::string(name));
  if (it != keys->end()) return it->second;
  Value v = rhai::make_immortal_string(std::string(name));
  Str s = Str::adopt(static_cast<rhai::StrObj*>(v.heap()));
  keys->emplace(std::string(name), s);
  return s;
}

// The keys of one view, looked up once per process, with each key's place
// in the view's map (maps keep their entries sorted by key).
template <std::size_t N>
struct KeySet {
  std::array<Str, N> keys;
  std::array<std::size_t, N> rank;
  explicit KeySet(const std::array<std::string_view, N>& names) {
    std::array<std::size_t, N> order;
    for (std::size_t i = 0; i < N; ++i) {
      keys[i] = key(names[i]);
      order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    for (std::size_t place = 0; place < N; ++place) rank[order[place]] = place;
  }
};

// The map of a view with a fixed key set: every key is put once, in the
// set's order, straight into its sorted place, so no view is sorted.
template <std::size_t N>
class KeyedMap {
 public:
  explicit KeyedMap(const KeySet<N>& keys) : keys_(keys), entries_(N) {}
  void put(std::size_t i, Value v) { entries_[keys_.rank[i]] = {keys_.keys[i], std::move(v)}; }
  Value done() {
    Value out = Value::map();
    out.mut_map().replace_entries(std::move(entries_));
    return out;
  }

 private:
  const KeySet<N>& keys_;
  std::vector<std::pair<Str, Value>> entries_;
};

class MapBuilder {
 public:
  explicit MapBuilder(std::size_t n) { entries_.reserve(n); }
  void put(const Str& k, Value v) { entries_.emplace_back(k, std::move(v)); }
  Value done() {
    std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.first.view() < b.first.view(); });
    Value out = Value::map();
    out.mut_map().replace_entries(std::move(entries_));
    return out;
  }

 private:
  std::vector<std::pair<Str, Value>> entries_;
};

Value str(std::string_view s) {
  return Value::string(s);
}
Value opt_str(const std::optional<std::string>& s) {
  return s ? Value::string(std::string_view(*s)) : Value();
}
Value integer(std::uint64_t n) {
  if (n > static_cast<std::uint64_t>(INT64_MAX)) return Value::floating(static_cast<double>(n));
  return Value::integer(static_cast<std::int64_t>(n));
}
Value boolean(bool b) {
  return Value::boolean(b);
}
Value opt_float(const std::optional<double>& d) {
  return d ? Value::floating(*d) : Value();
}
Value strings(const std::vector<std::string>& list) {
  std::vector<Value> items;
  items.reserve(list.size());
  for (const std::string& s : list) items.push_back(Value::string(std::string_view(s)));
  return Value::array(std::move(items));
}
Value text_map(const core::json::OrderedMap<std::string>& map) {
  MapBuilder b(map.size());
  for (const auto& [k, v] : map) b.put(Str(std::string_view(k)), str(v));
  return b.done();
}

Value heading(int level, const std::string& text) {
  static const KeySet<2> k({"level", "text"});
  KeyedMap<2> b(k);
  b.put(0, Value::integer(level));
  b.put(1, str(text));
  return b.done();
}

Value redirect_view(const core::RedirectHop& hop) {
  static const KeySet<3> k({"url", "status", "location"});
  KeyedMap<3> b(k);
  b.put(0, str(hop.url));
  b.put(1, Value::integer(hop.status));
  b.put(2, str(hop.location));
  return b.done();
}

Value hreflang_view(const core::HreflangRef& ref) {
  static const KeySet<3> k({"lang", "url", "source"});
  KeyedMap<3> b(k);
  b.put(0, str(ref.lang));
  b.put(1, str(ref.url));
  b.put(2, str(hreflang_source_name(ref.source)));
  return b.done();
}

Value form_view(const core::FormInfo& form) {
  static const KeySet<2> k({"action", "method"});
  KeyedMap<2> b(k);
  b.put(0, opt_str(form.action));
  b.put(1, opt_str(form.method));
  return b.done();
}

Value image_view(const core::ImageRef& image) {
  static const KeySet<7> k({"src", "alt", "title", "width", "height", "srcset", "is_background"});
  KeyedMap<7> b(k);
  b.put(0, str(image.src));
  b.put(1, opt_str(image.alt));
  b.put(2, opt_str(image.title));
  b.put(3, opt_str(image.width));
  b.put(4, opt_str(image.height));
  b.put(5, strings(image.srcset));
  b.put(6, boolean(image.is_background));
  return b.done();
}

template <class T, class F>
Value list_of(const std::vector<T>& items, F&& view) {
  std::vector<Value> out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(view(item));
  return Value::array(std::move(out));
}

std::string_view without_www(std::string_view host) {
  if (host.size() >= 4 && host.substr(0, 4) == "www.") host.remove_prefix(4);
  return host;
}

}  // namespace

std::string_view link_kind_name(core::LinkKind kind) {
  static constexpr std::array<std::string_view, 15> names = {
      "hyperlink", "image", "css",        "js",     "media",   "canonical", "next",    "prev",
      "hreflang",  "amp",   "meta_refresh", "iframe", "mobile_alt", "sitemap", "redirect"};
  const auto i = static_cast<std::size_t>(kind);
  return i < names.size() ? names[i] : "hyperlink";
}

std::string_view link_position_name(core::LinkPosition position) {
  static constexpr std::array<std::string_view, 6> names = {"nav", "header", "content", "aside", "footer", "unknown"};
  const auto i = static_cast<std::size_t>(position);
  return i < names.size() ? names[i] : "unknown";
}

std::string_view path_type_name(core::PathType type) {
  static constexpr std::array<std::string_view, 4> names = {"absolute", "root_relative", "protocol_relative",
                                                            "path_relative"};
  const auto i = static_cast<std::size_t>(type);
  return i < names.size() ? names[i] : "absolute";
}

std::string_view resource_type_name(core::ResourceType type) {
  static constexpr std::array<std::string_view, 9> names = {"html", "js",   "css",   "image",  "pdf",
                                                            "media", "font", "other", "unknown"};
  const auto i = static_cast<std::size_t>(type);
  return i < names.size() ? names[i] : "unknown";
}

std::string_view hreflang_source_name(core::HreflangSource source) {
  switch (static_cast<int>(source)) {
    case 0:
      return "html";
    case 1:
      return "header";
    default:
      return "sitemap";
  }
}

namespace {

bool is_plain_host_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// The scheme and authority of an http(s) URL whose every byte is printable
// ASCII, e.g. "http://127.0.0.1:8080" of "http://127.0.0.1:8080/a?b"; none
// for any other text. For such a URL nothing is stripped before the
// authority and the parser cannot fail after it, so the host is the
// authority's alone and URLs that share one share their host.
std::optional<std::string_view> authority_prefix(std::string_view url) {
  std::size_t start;
  if (url.starts_with("http://")) {
    start = 7;
  } else if (url.starts_with("https://")) {
    start = 8;
  } else {
    return std::nullopt;
  }
  // Further slashes are skipped by the parser: the host comes after them.
  if (start == url.size() || url[start] == '/' || url[start] == '\\') return std::nullopt;
  for (char c : url) {
    if (c <= ' ' || c > '~') return std::nullopt;
  }
  const std::size_t end = std::min(url.find_first_of("/?#\\", start), url.size());
  return url.substr(0, end);
}

// The host of an authority (as authority_prefix gives it) that the parser
// would hand back unchanged: lower-case letters, digits, dots and hyphens
// only, no user, port or percent sign, no "xn--" label for IDNA to check,
// and a last label that is not a number (or the parser would read it as
// IPv4). Anything else is none, for the full parser.
std::optional<std::string_view> plain_host(std::string_view authority) {
  std::string_view host = authority.substr(authority.find("://") + 3);
  if (host.empty() || !std::all_of(host.begin(), host.end(), is_plain_host_char)) return std::nullopt;
  if (host.starts_with("xn--") || host.find(".xn--") != std::string_view::npos) return std::nullopt;
  std::string_view last = host;
  if (last.ends_with('.')) last.remove_suffix(1);
  if (const std::size_t dot = last.rfind('.'); dot != std::string_view::npos) last.remove_prefix(dot + 1);
  // IPv4's "ends in a number": all digits, or 0x and hex digits.
  const bool digits = !last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos;
  const bool hex = last.starts_with("0x") && last.find_first_not_of("0123456789abcdef", 2) == std::string_view::npos;
  if (digits || hex || last.empty()) return std::nullopt;
  return host;
}

std::string parsed_host_of(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed || !parsed->has_host()) return {};
  return core::text::ascii_lower(parsed->hostname());
}

// The last few authorities parsed on this thread: a page's links mostly
// name the same few, and a host with a port or an IP address is not plain.
struct AuthorityHosts {
  struct Entry {
    std::string authority;
    std::string host;
  };
  std::array<Entry, 4> entries;
  std::size_t next = 0;

  std::string host_of(std::string_view url, std::string_view authority) {
    for (const Entry& e : entries) {
      if (!e.authority.empty() && e.authority == authority) return e.host;
    }
    Entry& slot = entries[next];
    next = (next + 1) % entries.size();
    slot.host = parsed_host_of(url);
    slot.authority = std::string(authority);
    return slot.host;
  }
};

}  // namespace

std::string url_host_of(std::string_view url) {
  // Links are mostly stored as plain http(s) URLs; a full parse each is a
  // fifth of a crawl-end hook's time.
  const auto authority = authority_prefix(url);
  if (!authority) return parsed_host_of(url);
  if (const auto host = plain_host(*authority)) return std::string(*host);
  thread_local AuthorityHosts recent;
  return recent.host_of(url, *authority);
}

namespace {

// Whether the parser keeps this path of an http(s) URL as it stands: no
// byte it would escape or turn into a slash, and no dot segment (in any of
// its escaped spellings) for it to resolve.
bool is_settled_path(std::string_view path) {
  for (char c : path) {
    if (c == '\\' || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}') return false;
  }
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] == '%' && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) return false;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string url_path_of(std::string_view url) {
  // A link's path is read for every link of every page by some plug-ins; a
  // stored URL's path is mostly the parser's own output already.
  if (const auto authority = authority_prefix(url)) {
    std::string_view rest = url.substr(authority->size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    // An http(s) URL that parses always has a host: none means no parse.
    if (is_settled_path(rest)) {
      if (url_host_of(url).empty()) return {};
      return rest.empty() ? std::string("/") : std::string(rest);
    }
  }
  auto parsed = core::Url::parse(url);
  return parsed ? std::string(parsed->pathname()) : std::string();
}

bool is_same_host(std::string_view a, std::string_view b) {
  const std::string ha = url_host_of(a);
  if (ha.empty()) return false;
  const std::string hb = url_host_of(b);
  return without_www(ha) == without_www(hb);
}

std::string_view cut_text_bytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t i = limit;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return text.substr(0, i);
}

namespace {

// The host of the links' source, parsed once for a run of links from one
// page rather than once for each link.
struct SourceHost {
  std::string url;
  std::string host;
  bool known = false;
  std::string_view of(const std::string& from) {
    if (!known || url != from) {
      url = from;
      host = url_host_of(from);
      known = true;
    }
    return host;
  }
};

Value link_view(const core::Link& link, SourceHost& source) {
  static const KeySet<12> k({"from", "to", "kind", "anchor", "alt", "nofollow", "position", "path_type", "target",
                             "rel", "in_rendered_only", "external"});
  KeyedMap<12> b(k);
  b.put(0, str(link.from));
  b.put(1, str(link.to));
  b.put(2, str(link_kind_name(link.kind)));
  b.put(3, str(link.anchor));
  b.put(4, opt_str(link.alt));
  b.put(5, boolean(link.nofollow));
  b.put(6, str(link_position_name(link.position)));
  b.put(7, str(path_type_name(link.path_type)));
  b.put(8, opt_str(link.target));
  b.put(9, opt_str(link.rel));
  b.put(10, boolean(link.in_rendered_only));
  // As is_same_host: a source without a host is never the target's.
  const std::string_view from_host = source.of(link.from);
  b.put(11, boolean(from_host.empty() || without_www(from_host) != without_www(url_host_of(link.to))));
  return b.done();
}

Value link_list(const std::vector<core::Link>& links, std::size_t n) {
  SourceHost source;
  std::vector<Value> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(link_view(links[i], source));
  return Value::array(std::move(out));
}

}  // namespace

Value build_link_view(const core::Link& link) {
  SourceHost source;
  return link_view(link, source);
}

Value build_finding_view(const store::Finding& finding) {
  static const KeySet<3> k({"issue_id", "url", "detail"});
  KeyedMap<3> b(k);
  b.put(0, str(finding.issue_id));
  b.put(1, str(finding.url));
  b.put(2, finding.detail && !finding.detail->empty() ? str(*finding.detail) : Value());
  return b.done();
}

Value collect_link_views(const std::vector<core::Link>& links, std::size_t max) {
  return link_list(links, std::min(links.size(), max));
}

Value build_page_view(const core::PageRecord& r, std::size_t text_limit, const std::vector<core::Link>* links) {
  static const KeySet<73> k({"url",
                             "final_url",
                             "host",
                             "path",
                             "scheme",
                             "is_https",
                             "status",
                             "status_text",
                             "content_type",
                             "size_bytes",
                             "response_ms",
                             "fetch_error",
                             "headers",
                             "redirect_chain",
                             "depth",
                             "is_internal",
                             "resource_type",
                             "is_html",
                             "indexable",
                             "indexability",
                             "indexability_reason",
                             "blocked_by_robots",
                             "inlinks",
                             "unique_inlinks",
                             "outlinks",
                             "external_outlinks",
                             "link_score",
                             "in_sitemap",
                             "duplicate_of",
                             "near_duplicate_of",
                             "near_duplicate_similarity",
                             "readability",
                             "spelling_errors",
                             "title_px",
                             "desc_px",
                             "title",
                             "titles",
                             "title_length",
                             "meta_description",
                             "meta_descriptions",
                             "meta_keywords",
                             "h1",
                             "h2",
                             "headings",
                             "canonical",
                             "canonicals",
                             "lang",
                             "charset",
                             "viewport",
                             "noindex",
                             "nofollow",
                             "meta_robots",
                             "x_robots",
                             "word_count",
                             "sentence_count",
                             "text",
                             "html_len",
                             "body_text_len",
                             "content_hash",
                             "links",
                             "images",
                             "hreflang",
                             "og",
                             "twitter",
                             "structured_types",
                             "json_ld",
                             "microdata_types",
                             "rdfa_types",
                             "structured_errors",
                             "is_amp",
                             "forms",
                             "custom_extraction",
                             "custom_search"});
  KeyedMap<73> b(k);
  int i = 0;
  auto put = [&](Value v) { b.put(static_cast<std::size_t>(i++), std::move(v)); };
  const core::FetchResult& fetch = r.fetch;

  // Header names lower-cased, a repeated name's values joined.
  MapBuilder headers(fetch.headers.size());
  {
    std::vector<std::pair<std::string, std::string>> merged;
    for (const auto& [name, value] : fetch.headers) {
      std::string lower = core::text::ascii_lower(name);
      auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& e) { return e.first == lower; });
      if (it == merged.end()) {
        merged.emplace_back(std::move(lower), value);
      } else {
        it->second += ", ";
        it->second += value;
      }
    }
    for (auto& [name, value] : merged) headers.put(Str(std::string_view(name)), Value::string(std::move(value)));
  }

  std::string host, path, scheme;
  bool https = false;
  if (auto url = core::Url::parse(r.url)) {
    scheme = std::string(url->scheme());
    if (url->has_host()) host = core::text::ascii_lower(url->hostname());
    path = std::string(url->pathname());
    https = url->scheme() == "https";
  }

  put(str(r.url));
  put(str(fetch.final_url));
  put(Value::string(std::move(host)));
  put(Value::string(std::move(path)));
  put(Value::string(std::move(scheme)));
  put(boolean(https));
  put(Value::integer(fetch.status));
  put(str(fetch.status_text));
  put(opt_str(fetch.content_type));
  put(integer(fetch.size_bytes));
  put(integer(fetch.response_ms));
  if (fetch.error) {
    put(Value::string(std::string(core::fetch_error_kind_name(fetch.error->first)) + ": " + fetch.error->second));
  } else {
    put(Value());
  }
  put(headers.done());
  put(list_of(fetch.redirect_chain, redirect_view));
  put(r.depth ? integer(*r.depth) : Value());  // () for a page no link from the start reaches
  put(boolean(r.is_internal));
  put(str(resource_type_name(r.resource_type)));
  put(boolean(r.data.has_value()));
  put(boolean(r.indexability == core::Indexability::indexable));
  put(str(r.indexability == core::Indexability::indexable ? "indexable" : "non_indexable"));
  put(opt_str(r.indexability_reason));
  put(boolean(r.blocked_by_robots));
  put(integer(r.inlinks));
  put(integer(r.unique_inlinks));
  put(integer(r.outlinks));
  put(integer(r.external_outlinks));
  put(opt_float(r.link_score));
  put(boolean(r.in_sitemap));
  put(opt_str(r.duplicate_of));
  put(opt_str(r.near_duplicate_of));
  put(opt_float(r.near_duplicate_similarity));
  put(opt_float(r.readability));
  put(strings(r.spelling_errors));
  put(r.title_px ? integer(*r.title_px) : Value());
  put(r.desc_px ? integer(*r.desc_px) : Value());

  static const core::PageData kNoData;
  const core::PageData& d = r.data ? *r.data : kNoData;
  const bool has = r.data.has_value();
  const std::string& title = d.titles.empty() ? kNoData.text : d.titles.front();
  std::size_t title_chars = 0;
  for (unsigned char c : title) title_chars += (c & 0xC0) != 0x80;
  put(str(title));
  put(strings(d.titles));
  put(integer(title_chars));
  put(str(d.meta_descriptions.empty() ? std::string_view() : std::string_view(d.meta_descriptions.front())));
  put(strings(d.meta_descriptions));
  put(strings(d.meta_keywords));
  put(strings(d.h1));
  put(strings(d.h2));
  {
    std::vector<Value> headings;
    headings.reserve(d.h1.size() + d.h2.size());
    for (const std::string& h : d.h1) headings.push_back(heading(1, h));
    for (const std::string& h : d.h2) headings.push_back(heading(2, h));
    put(Value::array(std::move(headings)));
  }
  put(str(d.canonicals.empty() ? std::string_view() : std::string_view(d.canonicals.front())));
  put(strings(d.canonicals));
  put(opt_str(d.lang));
  put(opt_str(d.charset));
  put(opt_str(d.viewport));
  put(boolean(d.directives.noindex));
  put(boolean(d.directives.nofollow));
  put(strings(d.directives.meta_robots));
  put(strings(d.directives.x_robots));
  put(integer(d.word_count));
  put(integer(d.sentence_count));
  put(str(cut_text_bytes(d.text, text_limit)));
  put(integer(d.html_len));
  put(integer(d.body_text_len));
  put(str(d.content_hash));
  {
    const std::vector<core::Link>& own = links && has ? *links : d.links;
    put(link_list(own, own.size()));
  }
  put(list_of(d.images, image_view));
  put(list_of(d.hreflang, hreflang_view));
  put(has ? text_map(d.og) : Value());
  put(has ? text_map(d.twitter) : Value());
  put(strings(d.structured.types));
  put(strings(d.structured.json_ld));
  put(strings(d.structured.microdata_types));
  put(strings(d.structured.rdfa_types));
  put(strings(d.structured.parse_errors));
  put(boolean(d.is_amp));
  put(list_of(d.forms, form_view));
  if (has) {
    MapBuilder extraction(d.custom_extraction.size());
    for (const auto& [name, texts] : d.custom_extraction) extraction.put(Str(std::string_view(name)), strings(texts));
    put(extraction.done());
    MapBuilder search(d.custom_search.size());
    for (const auto& [name, found] : d.custom_search) search.put(Str(std::string_view(name)), boolean(found));
    put(search.done());
  } else {
    put(Value());
    put(Value());
  }
  return b.done();
}

}  // namespace quarnel::plugins
