// XML sitemaps of a crawl (Sitemaps protocol 0.9, with the image extension
// 1.1 and hreflang alternates): a page sitemap or an image sitemap, split
// into numbered files of at most a given number of URLs and bytes with a
// sitemap index, optionally gzip-compressed. One file's text is held at a
// time; a full file is handed on as soon as the next entry does not fit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/export_options/sitemap_options.h"
#include "core/records/page_record.h"
#include "core/records/timestamp.h"
#include "core/result.h"
#include "export/sitemaps/sitemap_eligibility.h"
#include "store/crawl_file.h"
#include "store/crawl_reader.h"
#include "store/url_index.h"

namespace quarnel::exporting {

inline constexpr std::size_t kMaxSitemapImages = 1000;
inline constexpr std::string_view kSitemapNamespace = "http://www.sitemaps.org/schemas/sitemap/0.9";
inline constexpr std::string_view kImageNamespace = "http://www.google.com/schemas/sitemap-image/1.1";
inline constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

// Receives each finished file: its name and its bytes.
using SitemapFileSink =
    std::function<core::Result<void, core::CoreError>(const std::string& name, const std::string& bytes)>;

struct SitemapSummary {
  std::uint64_t urls = 0;
  std::uint64_t files = 0;  // URL-set files
  bool index = false;
  friend bool operator==(const SitemapSummary&, const SitemapSummary&) = default;
};

// The compiled regular expressions; the Config error "invalid sitemap
// pattern '{}': {}" for the first that does not compile.
core::Result<SitemapPatterns, core::CoreError> compile_sitemap_patterns(const std::vector<std::string>& patterns);

// The host, ASCII lower case, of a URL; empty when it has none.
std::string sitemap_host(std::string_view url);
bool image_host_allowed(std::string_view image_host, std::string_view page_host,
                        const std::vector<std::string>& cdn_domains);

// What the crawl answered for an image URL it fetched.
struct CrawledImage {
  std::uint16_t status = 0;
  bool internal = false;
  std::uint32_t inlinks = 0;
};

// The crawled URLs an image reference is looked up in: those that answered
// as images with their answer, and every other crawled URL by its key only
// (an image address that answered with an error page or other content was
// crawled, and is no image of the site).
class CrawledImages {
 public:
  void add(const core::PageRecord& record);
  // After the last add.
  void seal();
  const CrawledImage* image(const std::string& url) const;
  bool crawled_otherwise(std::string_view url) const;

 private:
  std::unordered_map<std::string, CrawledImage> images_;
  std::vector<store::UrlKey> others_;  // sorted by seal
};

// The page's image URLs to list, at most 1,000.
std::vector<std::string> sitemap_images(const core::PageRecord& record, const core::SitemapOptions& options,
                                        const CrawledImages& crawled);

// An ASCII URL unchanged; else its standard serialisation (percent-encoded
// path, punycode host), or the text unchanged when it does not parse.
std::string sitemap_loc(std::string_view url);

// Refuses a file stem that would leave the output folder.
core::Result<std::string, core::CoreError> sitemap_stem(const core::SitemapOptions& options);

// `reference` is the time the age rules count from (now when absent).
// `pages`, when given, is the crawl file behind `reader`: its records are
// then decoded on a few threads, still handled in storage order.
core::Result<SitemapSummary, core::CoreError> generate_sitemaps(store::CrawlReader& reader,
                                                                const core::SitemapOptions& options,
                                                                const SitemapFileSink& sink,
                                                                std::optional<core::Timestamp> reference = std::nullopt,
                                                                store::CrawlFile* pages = nullptr);

// Creates `folder` and writes the files into it, each under a temporary name
// first; the paths written, in order.
core::Result<std::vector<std::filesystem::path>, core::CoreError> write_sitemaps(
    store::CrawlReader& reader, const core::SitemapOptions& options, const std::filesystem::path& folder,
    std::optional<core::Timestamp> reference = std::nullopt, store::CrawlFile* pages = nullptr);

}  // namespace quarnel::exporting
