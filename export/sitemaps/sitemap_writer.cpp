/*
 * Builds sitemap files from a crawl and hands each finished file to a sink. Options are checked
 * first; when images are wanted, a walk over the records then notes which URLs were crawled as
 * images. Each page becomes an entry through sitemap_entry, and SitemapFiles packs the entries
 * into files and adds an index when there are several. With a CrawlFile, candidates chosen by SQL
 * are decoded on several threads; without one, the reader's records are walked on the calling
 * thread. write_sitemaps supplies a sink that writes into a folder.
 */
#include "export/sitemaps/sitemap_writer.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <unordered_set>

#include "core/export_options/sitemap_rules.h"
#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "export/cell_text.h"
#include "export/export_helpers.h"
#include "export/output_file.h"
#include "export/page_rows.h"
#include "export/reports/report_table.h"
#include "export/sitemaps/sitemap_record.h"
#include "store/query_support.h"

namespace quarnel::exporting {

core::Result<SitemapPatterns, core::CoreError> compile_sitemap_patterns(const std::vector<std::string>& patterns) {
  SitemapPatterns compiled;
  for (const std::string& pattern : patterns) {
    // Quiet stops RE2 from logging a bad pattern itself; ok() is then the only sign of it. The
    // first bad pattern fails the whole request, so no sitemap is built with part of the patterns.
    auto re = std::make_unique<re2::RE2>(pattern, re2::RE2::Quiet);
    if (!re->ok()) {
      return core::fail(core::CoreError::config("invalid sitemap pattern '" + pattern + "': " + re->error()));
    }
    compiled.push_back(std::move(re));
  }
  return compiled;
}

// Gives the host in lower case, so that image_host_allowed can compare hosts byte by byte. The
// result is empty when the URL does not parse or has no host.
std::string sitemap_host(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed || !parsed->has_host()) return {};
  return core::text::ascii_lower(parsed->hostname());
}

bool image_host_allowed(std::string_view image_host, std::string_view page_host,
                        const std::vector<std::string>& cdn_domains) {
  if (image_host == page_host) return true;
  for (const std::string& raw : cdn_domains) {
    const std::string_view domain = core::text::trim_white_space(raw);
    if (core::text::ascii_iequals(image_host, domain)) return true;
    // The leading dot makes the match stop at a label: for "cdn.test", "img.cdn.test" is allowed
    // and "mycdn.test" is not. ends_with heeds case, so image_host must already be lower case, as
    // sitemap_host returns it.
    const std::string suffix = "." + core::text::ascii_lower(domain);
    if (image_host.ends_with(suffix)) return true;
  }
  return false;
}

namespace {
// Orders keys by the high half, then the low. seal and crawled_otherwise must use this same order,
// or the binary search would miss keys.
bool key_less(const store::UrlKey& a, const store::UrlKey& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}
}  // namespace

// An image keeps the facts that sitemap_images tests, and a later record with the same URL
// replaces them. Of any other resource only the key is kept, as the one question asked about it is
// whether it was crawled.
void CrawledImages::add(const core::PageRecord& record) {
  if (record.resource_type == core::ResourceType::image) {
    images_[record.url] = CrawledImage{shown_status(record), record.is_internal, record.inlinks};
  } else {
    others_.push_back(store::url_key(record.url));
  }
}

// Must run after the last add and before the first crawled_otherwise, since a binary search needs
// sorted keys.
void CrawledImages::seal() { std::sort(others_.begin(), others_.end(), key_less); }

// Null means that no image was crawled at that URL; the URL may still be unknown or have been
// crawled as something else, which crawled_otherwise tells apart.
const CrawledImage* CrawledImages::image(const std::string& url) const {
  auto it = images_.find(url);
  return it == images_.end() ? nullptr : &it->second;
}

bool CrawledImages::crawled_otherwise(std::string_view url) const {
  return std::binary_search(others_.begin(), others_.end(), store::url_key(url), key_less);
}

// Keeps the order of the page's images, so when there are too many it is the first acceptable ones
// that are listed.
std::vector<std::string> sitemap_images(const core::PageRecord& record, const core::SitemapOptions& options,
                                        const CrawledImages& crawled) {
  std::vector<std::string> out;
  if (!record.data) return out;
  const std::string page_host = sitemap_host(record.url);
  std::unordered_set<std::string> taken;
  for (const core::ImageRef& image : record.data->images) {
    // The cap counts images taken, not images looked at, so refused ones use up no room.
    if (out.size() >= kMaxSitemapImages) break;
    if (image.src.starts_with("data:")) continue;
    // Resolving comes before the scheme, length and duplicate tests, so "/a.png" and its absolute
    // form on the same page count as one image.
    auto url = resolve_url(record.url, image.src);
    if (!url) continue;
    if (!(url->starts_with("http://") || url->starts_with("https://")) || url->size() > kMaxSitemapUrlBytes) continue;
    if (taken.contains(*url)) continue;
    bool take = false;
    if (const CrawledImage* known = crawled.image(*url)) {
      // A crawled image must have answered 200, be allowed by place and have enough inlinks. One
      // that the crawl holds as internal needs no host match.
      take = known->status == 200 &&
             (known->internal || options.include_external_images ||
              image_host_allowed(sitemap_host(*url), page_host, options.image_cdn_domains)) &&
             known->inlinks >= options.min_image_inlinks;
    } else if (!crawled.crawled_otherwise(*url)) {
      // An image that was not crawled has no status or inlink count to test, so only its host
      // decides. A URL crawled as something other than an image never gets here and is left out.
      take = options.include_external_images ||
             image_host_allowed(sitemap_host(*url), page_host, options.image_cdn_domains);
    }
    if (!take) continue;
    // Only taken URLs are remembered. A refused one that appears again is tested again, with the
    // same outcome. The insert must come before the move below, which empties the string.
    taken.insert(*url);
    out.push_back(std::move(*url));
  }
  return out;
}

// A URL of plain ASCII is written exactly as crawled. Only one with other bytes goes through the
// parser and takes its href form, and if it does not parse it stays as it is.
std::string sitemap_loc(std::string_view url) {
  bool ascii = true;
  for (unsigned char c : url) ascii = ascii && c < 0x80;
  if (ascii) return std::string(url);
  auto parsed = core::Url::parse(url);
  return parsed ? std::string(parsed->href()) : std::string(url);
}

core::Result<std::string, core::CoreError> sitemap_stem(const core::SitemapOptions& options) {
  // A missing stem and an empty one mean the same, so the default name is chosen by the kind of
  // sitemap.
  if (!options.file_stem || options.file_stem->empty()) {
    return std::string(options.kind == core::SitemapKind::image ? "sitemap-images" : "sitemap");
  }
  const std::string& stem = *options.file_stem;
  // The length 3 is given because the set ends with a NUL, which a view built from the bare
  // literal would drop. A name with a slash or backslash could lead out of the output folder.
  if (stem.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return core::fail(core::CoreError::config("file_stem '" + stem +
                                              "' must be a file name without '/' or '\\': the sitemap files are "
                                              "written into the output folder"));
  }
  return stem;
}

namespace {

constexpr std::string_view kUrlsetEnd = "</urlset>\n";

// Invalid characters are removed before escaping, because XML 1.0 cannot hold them even as
// character references.
std::string xml_text(std::string_view text) {
  std::string out;
  append_escaped_xml(out, strip_xml_invalid_chars(text));
  return out;
}

// Returns an empty string on failure. That cannot be mistaken for a result, since even an empty
// text compresses to a gzip header and trailer.
std::string gzip_text(const std::string& text) {
  z_stream z{};
  std::string out;
  // Window bits of 15 ask for the largest window, and the added 16 tells zlib to write a gzip
  // wrapper instead of its own.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  // The buffer holds the worst case, so one deflate call with Z_FINISH can complete; anything but
  // Z_STREAM_END is treated as failure below.
  out.resize(deflateBound(&z, static_cast<uLong>(text.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(status == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

// The origin as the index writes it: scheme, "://", host and an explicit port.
std::optional<std::string> url_origin(std::string_view url) {
  auto parsed = core::Url::parse(core::text::trim_white_space(url));
  if (!parsed || !parsed->has_host()) return std::nullopt;
  std::string origin = std::string(parsed->scheme()) + "://" + std::string(parsed->hostname());
  if (!parsed->port().empty()) origin += ":" + std::string(parsed->port());
  return origin;
}

std::string priority_text(float priority) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(core::clamp_priority(priority)));
  return text;
}

// Everything an entry needs besides its record. Most members are references, so the options,
// patterns and image table must outlive the context; the decoding threads share it and only read
// it.
struct EntryContext {
  const core::SitemapOptions& options;
  const SitemapPatterns& include;
  const SitemapPatterns& exclude;
  bool images_wanted = false;
  const CrawledImages& crawled_images;
  core::Timestamp reference;
  std::string robots_user_agent;  // reads the X-Robots-Tag headers as the crawl did
};

struct Entry {
  std::string text;
  std::optional<std::string> lastmod;
};

// The entry of one page, none when it is not listed. Safe to call from
// several threads at once.
core::Result<std::optional<Entry>, core::CoreError> sitemap_entry(const core::PageRecord& record,
                                                                   const EntryContext& c) {
  using None = std::optional<Entry>;
  if (!sitemap_eligible(record, c.options, c.include, c.exclude, c.robots_user_agent)) return None();
  std::vector<std::string> images;
  if (c.images_wanted) images = sitemap_images(record, c.options, c.crawled_images);
  const bool xml = c.options.kind == core::SitemapKind::xml;
  // An image sitemap lists a page only for its images, so a page with none left is passed over. An
  // XML sitemap lists the page either way.
  if (!xml && images.empty()) return None();
  auto lastmod = sitemap_lastmod(record, c.options);
  if (!lastmod) return core::fail(std::move(lastmod).error());
  Entry entry;
  entry.lastmod = std::move(*lastmod);
  std::string& t = entry.text;
  t += "  <url>\n    <loc>";
  t += xml_text(sitemap_loc(record.url));
  t += "</loc>\n";
  if (xml) {
    if (entry.lastmod) t += "    <lastmod>" + *entry.lastmod + "</lastmod>\n";
    std::optional<std::int64_t> age;
    if (entry.lastmod) {
      // A lastmod may be a plain date or a full timestamp, so both forms are tried. If neither
      // fits, the age stays unset while the lastmod itself is still written.
      auto when = core::parse_iso_date(*entry.lastmod);
      if (!when) when = core::parse_rfc3339(*entry.lastmod);
      if (when) age = core::whole_days_between(*when, c.reference);
    }
    // The rules get whatever depth and age are known and may answer none, in which case the
    // element is left out rather than written empty.
    if (auto freq = core::entry_changefreq(c.options.changefreq, record.depth, age)) {
      t += "    <changefreq>";
      t += core::json::enum_name(*freq);
      t += "</changefreq>\n";
    }
    if (auto priority = core::entry_priority(c.options.priority, record.depth, age)) {
      t += "    <priority>" + priority_text(*priority) + "</priority>\n";
    }
    if (c.options.hreflang && record.data) {
      for (const core::HreflangRef& ref : record.data->hreflang) {
        t += "    <xhtml:link rel=\"alternate\" hreflang=\"" + xml_text(ref.lang) + "\" href=\"" +
             xml_text(sitemap_loc(ref.url)) + "\"/>\n";
      }
    }
  }
  // Runs for both kinds of sitemap; the list is empty unless images were wanted, which is also
  // when the header declares the image namespace.
  for (const std::string& image : images) {
    t += "    <image:image>\n      <image:loc>" + xml_text(sitemap_loc(image)) + "</image:loc>\n    </image:image>\n";
  }
  t += "  </url>\n";
  return std::optional<Entry>(std::move(entry));
}

// The files as they fill: the current one, and those already handed on.
class SitemapFiles {
 public:
  // Keeps references to options and sink, so both must outlive this object. The text starts out as
  // the header, whose bytes therefore count towards the file limit.
  SitemapFiles(const core::SitemapOptions& options, std::string stem, std::string header, const SitemapFileSink& sink)
      : options_(options), stem_(std::move(stem)), header_(std::move(header)), sink_(sink) {
    extension_ = options.gzip ? "xml.gz" : "xml";
    current_ = header_;
  }

  core::Result<void, core::CoreError> add(const std::string& url, Entry entry) {
    const std::uint64_t max_bytes = options_.max_bytes_per_file;
    // The closing tag is counted before it is written, so a finished file stays within the limit.
    // With a limit of 1000 and 900 bytes so far, an entry of 80 gives 990 with the 10-byte tag and
    // fits, while one of 91 gives 1001 and starts a new file. Sizes are taken before compression.
    const auto fits = [&] { return current_.size() + entry.text.size() + kUrlsetEnd.size() <= max_bytes; };
    // The check for a first entry keeps a file with only a header from being handed on. A URL
    // limit of 0 would defeat that, which is why generate_sitemaps refuses it.
    if (current_urls_ >= options_.max_urls_per_file || (current_urls_ > 0 && !fits())) {
      current_ += kUrlsetEnd;
      if (auto flushed = flush_current(); !flushed) return flushed;
    }
    // Reached with an empty file, either the first or one just started, so an entry that does not
    // fit here fits nowhere. Files handed on before stay with the sink.
    if (current_urls_ == 0 && !fits()) {
      return core::fail(core::CoreError::config("a single sitemap entry (" + std::to_string(entry.text.size()) +
                                                " bytes) exceeds max_bytes_per_file"));
    }
    // The first listed page gives the origin for the index's addresses, used when no base_url is
    // set.
    if (!origin_) origin_ = url_origin(url);
    // Keeps the greatest lastmod of the current file, compared as text, for that file's line in
    // the index.
    if (entry.lastmod && (!current_lastmod_ || *entry.lastmod > *current_lastmod_)) current_lastmod_ = entry.lastmod;
    current_ += entry.text;
    ++current_urls_;
    ++total_;
    return {};
  }

  core::Result<SitemapSummary, core::CoreError> finish() {
    // With no entry there is no file at all: the sink is not called and the summary keeps its
    // defaults.
    if (total_ == 0) return SitemapSummary{};
    current_ += kUrlsetEnd;
    // Nothing was handed on before, so everything fits one file, which gets the plain name, such
    // as "sitemap.xml", and no index.
    if (written_.empty()) {
      if (auto handed = hand_on(stem_ + "." + extension_, std::move(current_)); !handed) {
        return core::fail(std::move(handed).error());
      }
      return SitemapSummary{total_, 1, false};
    }
    // The last part always holds an entry, because add flushes only when it is about to put
    // another one in.
    if (auto flushed = flush_current(); !flushed) return core::fail(std::move(flushed).error());
    std::string base = options_.base_url ? *options_.base_url : origin_.value_or("");
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sitemapindex xmlns=\"";
    index += kSitemapNamespace;
    index += "\">\n";
    for (const auto& [name, lastmod] : written_) {
      index += "  <sitemap>\n    <loc>" + xml_text(base + "/" + name) + "</loc>\n";
      if (lastmod) index += "    <lastmod>" + xml_text(*lastmod) + "</lastmod>\n";
      index += "  </sitemap>\n";
    }
    index += "</sitemapindex>\n";
    // Goes straight to the sink instead of through hand_on, so the index stays plain XML even with
    // gzip. It comes last, after every file that it names.
    if (auto handed = sink_(stem_ + "_index.xml", index); !handed) return core::fail(std::move(handed).error());
    return SitemapSummary{total_, written_.size(), true};
  }

 private:
  core::Result<void, core::CoreError> hand_on(const std::string& name, std::string text) {
    if (options_.gzip) {
      text = gzip_text(text);
      if (text.empty()) return core::fail(core::CoreError::io("gzip: cannot compress " + name));
    }
    return sink_(name, text);
  }

  // Hands on the current file and starts the next. The caller must have added the closing tag
  // already.
  core::Result<void, core::CoreError> flush_current() {
    // Parts are numbered from 1 by how many were handed on, giving "sitemap-1.xml",
    // "sitemap-2.xml" and so on.
    const std::string name = stem_ + "-" + std::to_string(written_.size() + 1) + "." + extension_;
    if (auto handed = hand_on(name, std::move(current_)); !handed) return handed;
    // Recorded only after the sink has taken the file, so the index names no file that failed.
    written_.emplace_back(name, std::move(current_lastmod_));
    // The text was moved away above, so it is set anew from the header. The reset below is needed
    // too, as a moved-from optional still counts as holding a value.
    current_ = header_;
    current_urls_ = 0;
    current_lastmod_.reset();
    return {};
  }

  const core::SitemapOptions& options_;
  std::string stem_;
  std::string extension_;
  std::string header_;
  const SitemapFileSink& sink_;
  std::string current_;
  std::uint64_t current_urls_ = 0;
  std::optional<std::string> current_lastmod_;
  std::vector<std::pair<std::string, std::optional<std::string>>> written_;
  std::optional<std::string> origin_;
  std::uint64_t total_ = 0;
};

// The row's facts travel with the page's encoded record to the decoding
// threads, after its bytes: the canonical's bytes, their count (or
// kNoCanonical) in four bytes, then one byte of flags.
constexpr std::uint32_t kNoCanonical = 0xffffffffu;
// Each flag is its own bit, so one byte carries any mix: 1 + 2 is a page that says noindex yet is
// stored as indexable.
constexpr std::uint8_t kRowNoindex = 1, kRowIndexable = 2, kRowBlocked = 4, kRowNoindexReason = 8;

// Column numbers follow the SELECT in candidate_blobs: 1 canonical, 2 robots_flags, 3
// indexability, 4 blocked, 6 indexability_reason. Changing that list means changing them here.
void append_row_facts(std::vector<std::uint8_t>& blob, const store::sqlite::Statement& row) {
  std::uint32_t size = kNoCanonical;
  if (!row.column_is_null(1)) {
    const std::string_view canonical = row.column_text_view(1);
    blob.insert(blob.end(), canonical.begin(), canonical.end());
    size = static_cast<std::uint32_t>(canonical.size());
  }
  // Low byte first. The canonical "/q" adds its two bytes, then 2, 0, 0, 0, then the flags. A null
  // canonical adds no text and four bytes of 255, which keeps it apart from an empty one, whose
  // count is 0.
  for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<std::uint8_t>(size >> shift));
  std::uint8_t flags = 0;
  if ((row.column_int64(2) & 1) != 0) flags |= kRowNoindex;  // noindex or none
  if (row.column_int64(3) == core::indexability_number(core::Indexability::indexable)) flags |= kRowIndexable;
  if (row.column_int64(4) != 0) flags |= kRowBlocked;
  if (!row.column_is_null(6) &&
      core::text::ascii_iequals(row.column_text_view(6), core::indexability_reason::kNoindex)) {
    flags |= kRowNoindexReason;
  }
  blob.push_back(flags);
}

// The record's bytes and the row's facts appended to them.
std::pair<std::span<const std::uint8_t>, SitemapRowFacts> split_row_facts(const std::vector<std::uint8_t>& blob) {
  // Works from the end backwards, because the length of the record itself is not stored. It must
  // only be given a blob that append_row_facts has finished, as the five trailing bytes are taken
  // for granted.
  std::span<const std::uint8_t> bytes(blob);
  const std::uint8_t flags = bytes.back();
  bytes = bytes.first(bytes.size() - 1);
  std::uint32_t size = 0;
  // Puts the count together from the high byte down: for 2, 0, 0, 0 the first three steps give 0
  // and the last gives 2.
  for (int i = 3; i >= 0; --i) size = (size << 8) | bytes[bytes.size() - 4 + static_cast<std::size_t>(i)];
  bytes = bytes.first(bytes.size() - 4);
  SitemapRowFacts facts;
  if (size != kNoCanonical) {
    const auto text = bytes.last(size);
    facts.canonical.emplace(reinterpret_cast<const char*>(text.data()), text.size());
    bytes = bytes.first(bytes.size() - size);
  }
  facts.noindex = (flags & kRowNoindex) != 0;
  facts.indexability = (flags & kRowIndexable) != 0 ? core::Indexability::indexable : core::Indexability::non_indexable;
  facts.blocked_by_robots = (flags & kRowBlocked) != 0;
  facts.noindex_reason = (flags & kRowNoindexReason) != 0;
  // The span points into the given blob, which must stay alive while it is used; the canonical in
  // the facts is a copy.
  return {bytes, std::move(facts)};
}

// The encoded records that can be listed at all, in storage order, each
// with its row's facts: the pages table keeps the record's internal, robots,
// resource-type and indexability fields, so the other records are never
// decoded. A page that is not indexable is listed only when the request
// takes non-200, noindex or canonicalised pages (an indexable 200 page is
// neither noindex nor canonicalised elsewhere). Unless paginated pages are
// asked for, a page with a rel="prev" link in the link table is passed over
// too: the crawler keeps a page's links there, not in its record (such a
// link comes from the page's parsed HTML, so the page has page data). The
// subquery reads the links once, before the first page.
PageBlobSource candidate_blobs(store::CrawlFile& file, const core::SitemapOptions& options) {
  const bool pdfs = options.include_pdfs;
  const bool indexable_only = !options.include_non_200 && !options.include_noindex && !options.include_canonicalised;
  const bool paginated = options.include_paginated;
  // The file is captured by reference and must outlive the returned source, while the option
  // values are copied and need not.
  return [&file, pdfs, indexable_only, paginated](const std::function<bool(store::StoredPage)>& visitor)
             -> store::StoreResult<void> {
    // Comes before the read connection is taken, so that pages still waiting to be written are
    // there for the query.
    STORE_CHECK(file.flush_pending());
    STORE_TRY(connection, file.read_connection());
    auto query = connection->prepare(
        // The walk goes down pages in id order: the unary "+" keeps the
        // planner off the counts index, whose order would need a sort of
        // every blob.
        std::string("SELECT b.data, p.canonical, p.robots_flags, p.indexability, p.blocked, p.id, p.indexability_reason "
                    "FROM pages p CROSS JOIN "
                    "page_blobs b ON b.id=p.id WHERE +p.is_internal=1 AND +p.blocked=0 AND +p.resource_type IN (0, ?1)") +
        (indexable_only ? " AND +p.indexability=?2" : "") +
        (paginated ? "" : " AND p.id NOT IN (SELECT from_id FROM links WHERE kind=?3)") + " ORDER BY p.id");
    if (!query) return core::fail(store::to_store_error(query.error()));
    // Without PDFs the parameter is 0 as well, so the IN list comes down to type 0 alone.
    QUARNEL_TRY_STORE((*query)->bind(1, pdfs ? core::resource_type_number(core::ResourceType::pdf) : 0));
    // The second and third parameters are bound under the same conditions that put them into the
    // SQL text; SQLite refuses to bind a number that the text does not have.
    if (indexable_only) {
      QUARNEL_TRY_STORE((*query)->bind(2, core::indexability_number(core::Indexability::indexable)));
    }
    if (!paginated) {
      QUARNEL_TRY_STORE((*query)->bind(3, core::link_kind_number(core::LinkKind::prev)));
    }
    for (;;) {
      auto row = (*query)->step();
      if (!row) return core::fail(store::to_store_error(row.error()));
      if (!*row) return {};
      // Sitemaps read none of the site values.
      store::StoredPage page{(*query)->column_int64(5), (*query)->column_blob(0), std::nullopt, &file};
      // Appended to the page's blob itself, so bytes and facts cannot be parted on the way to a
      // decoding thread.
      append_row_facts(page.blob, **query);
      // A visitor that returns false ends the walk early, and that counts as success here; the
      // reason is for the visitor's owner to keep.
      if (!visitor(std::move(page))) return {};
    }
  };
}

// Decoding the records is nearly all of a sitemap's cost; the entries need
// only one thread to be put in order.
unsigned sitemap_decode_threads() {
  // hardware_concurrency may return 0 when the count is unknown, which gives one thread, as a
  // single core does. Four cores give 3, leaving one for the ordering thread, and 16 give the cap
  // of 8.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

core::Timestamp now_utc() {
  return std::chrono::time_point_cast<core::Timestamp::duration>(std::chrono::system_clock::now());
}

}  // namespace

core::Result<SitemapSummary, core::CoreError> generate_sitemaps(store::CrawlReader& reader,
                                                                const core::SitemapOptions& options,
                                                                const SitemapFileSink& sink,
                                                                std::optional<core::Timestamp> reference,
                                                                store::CrawlFile* pages) {
  // All option checks come before the first call of the sink, so a bad option leaves no file
  // behind.
  if (options.max_urls_per_file == 0) return core::fail(core::CoreError::config("max_urls_per_file must be > 0"));
  auto include = compile_sitemap_patterns(options.include_patterns);
  if (!include) return core::fail(std::move(include).error());
  auto exclude = compile_sitemap_patterns(options.exclude_patterns);
  if (!exclude) return core::fail(std::move(exclude).error());
  auto stem = sitemap_stem(options);
  if (!stem) return core::fail(std::move(stem).error());
  // Taken once, so the ages of all pages are measured from the same moment however long the run
  // takes.
  const core::Timestamp when = reference.value_or(now_utc());
  const bool images_wanted = options.kind == core::SitemapKind::image || options.include_images;

  std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"";
  header += kSitemapNamespace;
  header += '"';
  // The prefixes declared here must cover the elements that sitemap_entry writes under the same
  // conditions; an undeclared prefix would make the file invalid for namespace-aware parsers.
  if (images_wanted) header += " xmlns:image=\"" + std::string(kImageNamespace) + '"';
  if (options.kind == core::SitemapKind::xml && options.hreflang) {
    header += " xmlns:xhtml=\"" + std::string(kXhtmlNamespace) + '"';
  }
  header += ">\n";

  CrawledImages crawled;
  // Needs a full walk of its own before any entry is made, because a page may show an image whose
  // record comes later in the crawl. After seal the table is no longer changed, so threads can
  // read it without a lock.
  if (images_wanted) {
    auto walked = reader.all_page_records([&](const core::PageRecord& r) {
      crawled.add(r);
      return true;
    });
    if (!walked) return core::fail(std::move(walked).error());
    crawled.seal();
  }

  const EntryContext context{options, *include, *exclude, images_wanted,
                           crawled, when,     reader.crawl_config().robots_user_agent};
  SitemapFiles files(options, std::move(*stem), std::move(header), sink);
  core::Result<void, core::CoreError> added;
  if (pages) {
    // Entries are made on the decoding threads and carried to this thread
    // as rows: (entry text or Empty for an error, lastmod or the error, URL).
    const PageRowMap map = [&context](const core::PageRecord& record) -> std::optional<Row> {
      auto entry = sitemap_entry(record, context);
      // An empty first cell marks an error without ambiguity, since the text of an entry always
      // has at least its url element.
      if (!entry) return Row{Cell(), Cell::Text(entry.error().message)};
      if (!*entry) return std::nullopt;
      return Row{Cell::Text(std::move((*entry)->text)), optional_text_cell((*entry)->lastmod),
                 Cell::Text(record.url)};
    };
    // Images and alternates are only in the record, not in the row, so either of them calls for
    // the fuller decoding.
    const bool media = images_wanted || (options.kind == core::SitemapKind::xml && options.hreflang);
    const PageBlobDecoder decode = [media](const store::StoredPage& page) {
      auto [record, row] = split_row_facts(page.blob);
      // With media the row's facts are left unused, as the view reads the same fields from the
      // record; without it they stand in for the part of the record that is not parsed.
      return media ? decode_sitemap_record(record, true) : decode_sitemap_head(record, row);
    };
    // Runs on this thread, which matters because SitemapFiles has no lock and its file borders
    // depend on the order of the entries.
    auto walked = map_page_rows(candidate_blobs(*pages, options), decode, map, [&](Row row) -> WriteStatus {
      // Only the message travelled in the row, so the error is made anew as a config error.
      if (row[0].is_empty()) return core::fail(core::CoreError::config(row[1].text()));
      Entry entry{row[0].text(), row[1].is_empty() ? std::nullopt : std::optional<std::string>(row[1].text())};
      return files.add(row[2].text(), std::move(entry));
    }, sitemap_decode_threads());
    if (!walked) return core::fail(std::move(walked).error());
  } else {
    // The crawler keeps a page's links in the link table, not in its record:
    // the pages with a rel="prev" link there, from one pass over the links.
    // Such a link comes from a page's parsed HTML, so the page has page data.
    std::unordered_set<std::string> paginated;
    // When paginated pages are welcome the set stays empty, and the pass over the links is saved.
    if (!options.include_paginated) {
      auto links = reader.all_links([&](const core::Link& link) {
        if (link.kind == core::LinkKind::prev) paginated.insert(link.from);
        return true;
      });
      if (!links) return core::fail(std::move(links).error());
    }
    auto walked = reader.all_page_records([&](const core::PageRecord& record) {
      // Passed over here because the record's own links do not show it, so sitemap_eligible could
      // not tell.
      if (paginated.contains(record.url)) return true;
      auto entry = sitemap_entry(record, context);
      if (!entry) {
        // The visitor can only answer yes or no, so the error is left in added and false stops the
        // walk.
        added = core::fail(std::move(entry).error());
        return false;
      }
      if (*entry) added = files.add(record.url, std::move(**entry));
      return added.ok();
    });
    // Looked at before walked, so that the error of the entry or the sink is the one reported.
    if (!added) return core::fail(std::move(added).error());
    if (!walked) return core::fail(std::move(walked).error());
  }
  // Reached only when every page went through; after a failure no last part and no index are
  // handed on.
  return files.finish();
}

core::Result<std::vector<std::filesystem::path>, core::CoreError> write_sitemaps(
    store::CrawlReader& reader, const core::SitemapOptions& options, const std::filesystem::path& folder,
    std::optional<core::Timestamp> reference, store::CrawlFile* pages) {
  // The folder must exist before the sink opens its first file in it.
  if (auto made = create_folders(folder); !made) return core::fail(std::move(made).error());
  std::vector<std::filesystem::path> paths;
  const SitemapFileSink sink = [&](const std::string& name, const std::string& bytes) -> core::Result<void, core::CoreError> {
    const std::filesystem::path path = folder / name;
    auto file = OutputFile::create(path);
    if (!file) return core::fail(std::move(file).error());
    if (auto w = file->write(bytes); !w) return w;
    if (auto c = file->commit(); !c) return c;
    // Noted only after the commit, so the list holds finished files in the order they were
    // written, with the index, if there is one, at the end.
    paths.push_back(path);
    return {};
  };
  auto generated = generate_sitemaps(reader, options, sink, reference, pages);
  // On failure the caller gets the error and no list of the files already committed.
  if (!generated) return core::fail(std::move(generated).error());
  return paths;
}

}  // namespace quarnel::exporting
