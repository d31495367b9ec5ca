#include "plugins/api/page_view.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/records/page_cut.h"
#include "core/text/ascii.h"
#include "core/url/url.h"
#include "core/url_utils/url_utils.h"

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
  // One pass: every byte printable, and where the authority ends.
  std::size_t end = url.size();
  for (std::size_t i = start; i < url.size(); ++i) {
    const char c = url[i];
    if (c <= ' ' || c > '~') return std::nullopt;
    if (end == url.size() && (c == '/' || c == '?' || c == '#' || c == '\\')) end = i;
  }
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

  // Valid until the next call on this thread.
  const std::string& host_of(std::string_view url, std::string_view authority) {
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

namespace {

// The host as url_host_of gives it: in the URL's own bytes where they are
// the host, else in `scratch` or in this thread's memo of the last hosts
// (valid until the next call).
std::string_view host_in(std::string_view url, std::string& scratch) {
  // Links are mostly stored as plain http(s) URLs; a full parse each is a
  // fifth of a crawl-end hook's time.
  const auto authority = authority_prefix(url);
  if (!authority) {
    scratch = parsed_host_of(url);
    return scratch;
  }
  if (const auto host = plain_host(*authority)) return *host;
  thread_local AuthorityHosts recent;
  return recent.host_of(url, *authority);
}

}  // namespace

std::string url_host_of(std::string_view url) {
  std::string scratch;
  const std::string_view host = host_in(url, scratch);
  return host.data() == scratch.data() ? std::move(scratch) : std::string(host);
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
      std::string scratch;
      if (!plain_host(*authority) && host_in(url, scratch).empty()) return {};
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

// The names of an enumeration's values as immortal strings, made once and
// shared by every thread: a script reads the kind of every link of every
// page, and each read made a string of it.
template <std::size_t N>
class Names {
 public:
  template <class NameOf>
  explicit Names(NameOf&& name_of) {
    for (std::size_t i = 0; i < N; ++i) values_[i] = rhai::make_immortal_string(std::string(name_of(i)));
  }
  Value operator[](std::size_t i) const { return i < N ? values_[i] : Value(); }

 private:
  std::array<Value, N> values_;
};

Value kind_value(core::LinkKind kind) {
  static const auto* names = new Names<15>([](std::size_t i) { return link_kind_name(static_cast<core::LinkKind>(i)); });
  const auto i = static_cast<std::size_t>(kind);
  return i < 15 ? (*names)[i] : str(link_kind_name(kind));
}

Value position_value(core::LinkPosition position) {
  static const auto* names =
      new Names<6>([](std::size_t i) { return link_position_name(static_cast<core::LinkPosition>(i)); });
  const auto i = static_cast<std::size_t>(position);
  return i < 6 ? (*names)[i] : str(link_position_name(position));
}

Value path_type_value(core::PathType type) {
  static const auto* names = new Names<4>([](std::size_t i) { return path_type_name(static_cast<core::PathType>(i)); });
  const auto i = static_cast<std::size_t>(type);
  return i < 4 ? (*names)[i] : str(path_type_name(type));
}

// The keys of the link map, in declaration order.
enum class LinkKey : std::uint8_t {
  from, to, kind, anchor, alt, nofollow, position, path_type, target, rel, in_rendered_only, external,
};
constexpr std::array<std::string_view, 12> kLinkKeys = {"from",     "to",     "kind",   "anchor",
                                                        "alt",      "nofollow", "position", "path_type",
                                                        "target",   "rel",    "in_rendered_only", "external"};

// The keys of the page map, in declaration order.
enum class PageKey : std::uint8_t {
  url, final_url, host, path, scheme, is_https, status, status_text, content_type, size_bytes, response_ms,
  fetch_error, headers, redirect_chain, depth, is_internal, resource_type, is_html, indexable, indexability,
  indexability_reason, blocked_by_robots, inlinks, unique_inlinks, outlinks, external_outlinks, link_score,
  in_sitemap, duplicate_of, near_duplicate_of, near_duplicate_similarity, readability, spelling_errors,
  title_px, desc_px, title, titles, title_length, meta_description, meta_descriptions, meta_keywords, h1, h2,
  headings, canonical, canonicals, lang, charset, viewport, noindex, nofollow, meta_robots, x_robots,
  word_count, sentence_count, text, html_len, body_text_len, content_hash, links, images, hreflang, og,
  twitter, structured_types, json_ld, microdata_types, rdfa_types, structured_errors, is_amp, forms,
  custom_extraction, custom_search, cut,
};
constexpr std::array<std::string_view, 74> kPageKeys = {
    "url",           "final_url",         "host",
    "path",          "scheme",            "is_https",
    "status",        "status_text",       "content_type",
    "size_bytes",    "response_ms",       "fetch_error",
    "headers",       "redirect_chain",    "depth",
    "is_internal",   "resource_type",     "is_html",
    "indexable",     "indexability",      "indexability_reason",
    "blocked_by_robots", "inlinks",       "unique_inlinks",
    "outlinks",      "external_outlinks", "link_score",
    "in_sitemap",    "duplicate_of",      "near_duplicate_of",
    "near_duplicate_similarity", "readability", "spelling_errors",
    "title_px",      "desc_px",           "title",
    "titles",        "title_length",      "meta_description",
    "meta_descriptions", "meta_keywords", "h1",
    "h2",            "headings",          "canonical",
    "canonicals",    "lang",              "charset",
    "viewport",      "noindex",           "nofollow",
    "meta_robots",   "x_robots",          "word_count",
    "sentence_count", "text",             "html_len",
    "body_text_len", "content_hash",      "links",
    "images",        "hreflang",          "og",
    "twitter",       "structured_types",  "json_ld",
    "microdata_types", "rdfa_types",      "structured_errors",
    "is_amp",        "forms",             "custom_extraction",
    "custom_search", "cut"};

// A view's key set with, for each key's place in key order, the key it is
// in declaration order.
template <class Key, std::size_t N>
struct ViewShape {
  rhai::MapShape shape;
  std::array<Key, N> key_at;
  explicit ViewShape(const std::array<std::string_view, N>& names)
      : shape(std::vector<std::string>(names.begin(), names.end())) {
    for (std::size_t i = 0; i < N; ++i) key_at[shape.position(names[i])] = static_cast<Key>(i);
  }
};

const ViewShape<PageKey, 74>& page_shape() {
  static const auto* shape = new ViewShape<PageKey, 74>(kPageKeys);
  return *shape;
}

const ViewShape<LinkKey, 12>& link_shape() {
  static const auto* shape = new ViewShape<LinkKey, 12>(kLinkKeys);
  return *shape;
}

// `config` is read for the external key alone, which must have one.
Value link_value(const core::Link& link, LinkKey key, const core::CrawlConfig* config) {
  switch (key) {
    case LinkKey::from: return str(link.from);
    case LinkKey::to: return str(link.to);
    case LinkKey::kind: return kind_value(link.kind);
    case LinkKey::anchor: return str(link.anchor);
    case LinkKey::alt: return opt_str(link.alt);
    case LinkKey::nofollow: return boolean(link.nofollow);
    case LinkKey::position: return position_value(link.position);
    case LinkKey::path_type: return path_type_value(link.path_type);
    case LinkKey::target: return opt_str(link.target);
    case LinkKey::rel: return opt_str(link.rel);
    case LinkKey::in_rendered_only: return boolean(link.in_rendered_only);
    // As the crawl counts the link (cdn_domains, subdomains, the start
    // URLs' sites), so that a plug-in's internal links are the crawl's.
    case LinkKey::external: return boolean(!core::url_utils::is_internal_url(link.to, *config));
  }
  return Value();
}

Value link_view(const core::Link& link, const core::CrawlConfig& config) {
  const auto& view = link_shape();
  std::vector<std::pair<Str, Value>> entries;
  entries.reserve(view.shape.size());
  for (std::size_t at = 0; at < view.shape.size(); ++at) {
    entries.emplace_back(view.shape.keys[at], link_value(link, view.key_at[at], &config));
  }
  Value out = Value::map();
  out.mut_map().replace_entries(std::move(entries));
  return out;
}

Value link_list(const std::vector<core::Link>& links, std::size_t n, const core::CrawlConfig& config) {
  std::vector<Value> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(link_view(links[i], config));
  return Value::array(std::move(out));
}

// The page's URL parts (host, path, scheme, https), parsed once.
struct UrlParts {
  std::string host;
  std::string path;
  std::string scheme;
  bool https = false;
  explicit UrlParts(std::string_view url) {
    if (auto parsed = core::Url::parse(url)) {
      scheme = std::string(parsed->scheme());
      if (parsed->has_host()) host = core::text::ascii_lower(parsed->hostname());
      path = std::string(parsed->pathname());
      https = parsed->scheme() == "https";
    }
  }
};

// What the page and link maps of one page view make their values from:
// the record and its links, borrowed while the view lives and copied when a
// map outlives it (settle). Item 0 is the page map, item k + 1 the map of
// link k.
class PageSource final : public rhai::LazySource {
 public:
  PageSource(const core::PageRecord& record, const core::CrawlConfig& config, const std::vector<core::Link>* links,
             std::size_t text_limit, bool eager)
      : record_(&record), config_(&config), links_(links), text_limit_(text_limit), eager_(eager) {}

  std::string_view type_name() const override { return "PageView"; }

  Value value_at(std::uint32_t item, std::size_t at) const override {
    if (item == 0) return page_value(page_shape().key_at[at]);
    const LinkKey key = link_shape().key_at[at];
    const core::Link& link = (*page_links())[item - 1];
    // Settled, the view keeps the links' verdicts alone, and no configuration.
    if (!config_) return key == LinkKey::external ? boolean(external_[item - 1]) : link_value(link, key, nullptr);
    return link_value(link, key, config_);
  }

  // Copies of the record and links for the maps that outlive the view.
  void settle() {
    if (owned_record_) return;
    owned_record_ = std::make_unique<core::PageRecord>(*record_);
    record_ = owned_record_.get();
    if (links_) {
      owned_links_ = std::make_unique<std::vector<core::Link>>(*links_);
      links_ = owned_links_.get();
    }
    // Of the configuration the links' verdicts alone are kept: a copy of it
    // would hold every start URL of a list crawl, once per page.
    for (const core::Link& link : *page_links()) {
      external_.push_back(!core::url_utils::is_internal_url(link.to, *config_));
    }
    config_ = nullptr;
  }

 private:
  // The page's own links: the table's for a stored page, else the record's.
  const std::vector<core::Link>* page_links() const {
    static const std::vector<core::Link> kNone;
    if (!record_->data) return &kNone;
    return links_ ? links_ : &record_->data->links;
  }

  const UrlParts& url_parts() const {
    if (!url_parts_) url_parts_.emplace(record_->url);
    return *url_parts_;
  }

  Value links_value() const {
    const std::vector<core::Link>& links = *page_links();
    std::vector<Value> out;
    out.reserve(links.size());
    if (eager_ && config_) {
      for (const core::Link& link : links) out.push_back(link_view(link, *config_));
    } else {
      // Each link's map makes its values as they are read: a script mostly
      // reads two or three of the twelve. A settled view has no
      // configuration left to make them all now.
      Value self = Value::adopt(const_cast<PageSource*>(this));
      rhai::retain(self.heap());
      for (std::size_t k = 0; k < links.size(); ++k) {
        out.push_back(rhai::MapObj::lazy(link_shape().shape, self, static_cast<std::uint32_t>(k + 1)));
      }
    }
    return Value::array(std::move(out));
  }

  Value page_value(PageKey key) const;

  const core::PageRecord* record_;
  const core::CrawlConfig* config_;  // none once settled
  const std::vector<core::Link>* links_;
  std::unique_ptr<core::PageRecord> owned_record_;
  std::vector<bool> external_;  // once settled: each link's `external`
  std::unique_ptr<std::vector<core::Link>> owned_links_;
  const std::size_t text_limit_;
  const bool eager_;
  mutable std::optional<UrlParts> url_parts_;
};

Value PageSource::page_value(PageKey key) const {
  const core::PageRecord& r = *record_;
  const core::FetchResult& fetch = r.fetch;
  static const core::PageData kNoData;
  const core::PageData& d = r.data ? *r.data : kNoData;
  const bool has = r.data.has_value();
  auto first = [](const std::vector<std::string>& list) {
    return str(list.empty() ? std::string_view() : std::string_view(list.front()));
  };
  switch (key) {
    case PageKey::url: return str(r.url);
    case PageKey::final_url: return str(fetch.final_url);
    case PageKey::host: return str(url_parts().host);
    case PageKey::path: return str(url_parts().path);
    case PageKey::scheme: return str(url_parts().scheme);
    case PageKey::is_https: return boolean(url_parts().https);
    case PageKey::status: return Value::integer(fetch.status);
    case PageKey::status_text: return str(fetch.status_text);
    case PageKey::content_type: return opt_str(fetch.content_type);
    case PageKey::size_bytes: return integer(fetch.size_bytes);
    case PageKey::response_ms: return integer(fetch.response_ms);
    case PageKey::fetch_error:
      if (!fetch.error) return Value();
      return Value::string(std::string(core::fetch_error_kind_name(fetch.error->first)) + ": " + fetch.error->second);
    case PageKey::headers: {
      // Header names lower-cased, a repeated name's values joined.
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
      MapBuilder headers(merged.size());
      for (auto& [name, value] : merged) headers.put(Str(std::string_view(name)), Value::string(std::move(value)));
      return headers.done();
    }
    case PageKey::redirect_chain: return list_of(fetch.redirect_chain, redirect_view);
    case PageKey::depth: return r.depth ? integer(*r.depth) : Value();  // () for a page no link from the start reaches
    case PageKey::is_internal: return boolean(r.is_internal);
    case PageKey::resource_type: return str(resource_type_name(r.resource_type));
    case PageKey::is_html: return boolean(has);
    case PageKey::indexable: return boolean(r.indexability == core::Indexability::indexable);
    case PageKey::indexability:
      return str(r.indexability == core::Indexability::indexable ? "indexable" : "non_indexable");
    case PageKey::indexability_reason: return opt_str(r.indexability_reason);
    case PageKey::blocked_by_robots: return boolean(r.blocked_by_robots);
    case PageKey::inlinks: return integer(r.inlinks);
    case PageKey::unique_inlinks: return integer(r.unique_inlinks);
    case PageKey::outlinks: return integer(r.outlinks);
    case PageKey::external_outlinks: return integer(r.external_outlinks);
    case PageKey::link_score: return opt_float(r.link_score);
    case PageKey::in_sitemap: return boolean(r.in_sitemap);
    case PageKey::duplicate_of: return opt_str(r.duplicate_of);
    case PageKey::near_duplicate_of: return opt_str(r.near_duplicate_of);
    case PageKey::near_duplicate_similarity: return opt_float(r.near_duplicate_similarity);
    case PageKey::readability: return opt_float(r.readability);
    case PageKey::spelling_errors: return strings(r.spelling_errors);
    case PageKey::title_px: return r.title_px ? integer(*r.title_px) : Value();
    case PageKey::desc_px: return r.desc_px ? integer(*r.desc_px) : Value();
    case PageKey::title: return first(d.titles);
    case PageKey::titles: return strings(d.titles);
    case PageKey::title_length: {
      std::size_t chars = 0;
      if (!d.titles.empty()) {
        for (unsigned char c : d.titles.front()) chars += (c & 0xC0) != 0x80;
      }
      return integer(chars);
    }
    case PageKey::meta_description: return first(d.meta_descriptions);
    case PageKey::meta_descriptions: return strings(d.meta_descriptions);
    case PageKey::meta_keywords: return strings(d.meta_keywords);
    case PageKey::h1: return strings(d.h1);
    case PageKey::h2: return strings(d.h2);
    case PageKey::headings: {
      std::vector<Value> headings;
      headings.reserve(d.h1.size() + d.h2.size());
      for (const std::string& h : d.h1) headings.push_back(heading(1, h));
      for (const std::string& h : d.h2) headings.push_back(heading(2, h));
      return Value::array(std::move(headings));
    }
    case PageKey::canonical: return first(d.canonicals);
    case PageKey::canonicals: return strings(d.canonicals);
    case PageKey::lang: return opt_str(d.lang);
    case PageKey::charset: return opt_str(d.charset);
    case PageKey::viewport: return opt_str(d.viewport);
    case PageKey::noindex: return boolean(d.directives.noindex);
    case PageKey::nofollow: return boolean(d.directives.nofollow);
    case PageKey::meta_robots: return strings(d.directives.meta_robots);
    case PageKey::x_robots: return strings(d.directives.x_robots);
    case PageKey::word_count: return integer(d.word_count);
    case PageKey::sentence_count: return integer(d.sentence_count);
    case PageKey::text: return str(cut_text_bytes(d.text, text_limit_));
    case PageKey::html_len: return integer(d.html_len);
    case PageKey::body_text_len: return integer(d.body_text_len);
    case PageKey::content_hash: return str(d.content_hash);
    case PageKey::links: return links_value();
    case PageKey::images: return list_of(d.images, image_view);
    case PageKey::hreflang: return list_of(d.hreflang, hreflang_view);
    case PageKey::og: return has ? text_map(d.og) : Value();
    case PageKey::twitter: return has ? text_map(d.twitter) : Value();
    case PageKey::structured_types: return strings(d.structured.types);
    case PageKey::json_ld: return strings(d.structured.json_ld);
    case PageKey::microdata_types: return strings(d.structured.microdata_types);
    case PageKey::rdfa_types: return strings(d.structured.rdfa_types);
    case PageKey::structured_errors: return strings(d.structured.parse_errors);
    case PageKey::is_amp: return boolean(d.is_amp);
    case PageKey::forms: return list_of(d.forms, form_view);
    case PageKey::custom_extraction: {
      if (!has) return Value();
      MapBuilder extraction(d.custom_extraction.size());
      for (const auto& [name, texts] : d.custom_extraction) extraction.put(Str(std::string_view(name)), strings(texts));
      return extraction.done();
    }
    case PageKey::custom_search: {
      if (!has) return Value();
      MapBuilder search(d.custom_search.size());
      for (const auto& [name, found] : d.custom_search) search.put(Str(std::string_view(name)), boolean(found));
      return search.done();
    }
    // What lay behind a cut is unknown to every key above.
    case PageKey::cut: return boolean(has && core::cut_short(d));
  }
  return Value();
}

}  // namespace

Value build_link_view(const core::Link& link, const core::CrawlConfig& config) { return link_view(link, config); }

Value build_finding_view(const store::Finding& finding) {
  static const KeySet<3> k({"issue_id", "url", "detail"});
  KeyedMap<3> b(k);
  b.put(0, str(finding.issue_id));
  b.put(1, str(finding.url));
  b.put(2, finding.detail && !finding.detail->empty() ? str(*finding.detail) : Value());
  return b.done();
}

Value collect_link_views(const std::vector<core::Link>& links, std::size_t max, const core::CrawlConfig& config) {
  return link_list(links, std::min(links.size(), max), config);
}

LazyPageView::LazyPageView(const core::PageRecord& record, const core::CrawlConfig& config, std::size_t text_limit,
                           const std::vector<core::Link>* links)
    : source_(Value::adopt(new PageSource(record, config, links, text_limit, false))),
      map_(rhai::MapObj::lazy(page_shape().shape, source_, 0)) {}

LazyPageView::~LazyPageView() {
  map_ = Value();
  // Maps a script kept still hold the source: they get copies of what the
  // borrowed record, configuration and links held.
  if (source_.heap()->refs > 1) static_cast<PageSource&>(const_cast<rhai::CustomObj&>(source_.custom())).settle();
}

Value build_page_view(const core::PageRecord& record, const core::CrawlConfig& config, std::size_t text_limit,
                      const std::vector<core::Link>* links) {
  Value source = Value::adopt(new PageSource(record, config, links, text_limit, true));
  Value map = rhai::MapObj::lazy(page_shape().shape, source, 0);
  (void)map.map_obj().entries();  // every value made now: nothing borrowed is left
  return map;
}

}  // namespace quarnel::plugins
