/*
 * Describes how SitemapOptions and its three variant types map to JSON, and offers thin read and
 * write functions on top. The generic JSON code finds the describe functions through the
 * JsonTagged and JsonRecord specialisations, so reading and writing share one table per type. The
 * record's table uses the tables of its variant fields, and absent fields are taken from
 * default_sitemap_options.
 */
#include "core/export_options/sitemap_options.h"

namespace quarnel::core {

SitemapOptions default_sitemap_options() {
  return SitemapOptions{};
}

std::string write_sitemap_options_json(const SitemapOptions& options) {
  return json::write_json(options, json::Form::pretty);
}

Result<SitemapOptions, json::ReadError> read_sitemap_options_value(const json::Value& value) {
  return json::read_json_value<SitemapOptions>(value);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

// The number ties each name to a variant index and must match the order in LastMod. The index is
// needed because std::monostate occurs twice there, so the type alone cannot tell none from
// from_last_modified.
TaggedDesc<LastMod> JsonTagged<LastMod>::describe() {
  using V = LastMod;
  return {"LastMod", {unit<V, 0>("none"), unit<V, 1>("from_last_modified"), newtype<V, 2>("custom")}};
}

// A unit is written as a bare string, "none"; a newtype as an object with one key, such as
// {"fixed":1.0}, {"by_depth":[1.0,0.8]} or {"by_last_modified":[[7,1.0],[30,0.5]]}.
TaggedDesc<PriorityRule> JsonTagged<PriorityRule>::describe() {
  using V = PriorityRule;
  return {"PriorityRule",
          {unit<V, 0>("none"), newtype<V, 1>("fixed"), newtype<V, 2>("by_depth"),
           newtype<V, 3>("by_last_modified")}};
}

// Names and indexes match those of PriorityRule, since both types share the constants in namespace
// rule.
TaggedDesc<ChangeFreqRule> JsonTagged<ChangeFreqRule>::describe() {
  using V = ChangeFreqRule;
  return {"ChangeFreqRule",
          {unit<V, 0>("none"), newtype<V, 1>("fixed"), newtype<V, 2>("by_depth"),
           newtype<V, 3>("by_last_modified")}};
}

// The order of this list is the order of the written keys and also of the positional array form. A
// field inserted in the middle would shift the meaning of arrays already stored.
RecordDesc<SitemapOptions> JsonRecord<SitemapOptions>::describe() {
  using T = SitemapOptions;
  return RecordDesc<T>("SitemapOptions",
                       {
                           field<&T::kind>("kind"),
                           field<&T::base_url>("base_url"),
                           field<&T::file_stem>("file_stem"),
                           field<&T::include_noindex>("include_noindex"),
                           field<&T::include_canonicalised>("include_canonicalised"),
                           field<&T::include_paginated>("include_paginated"),
                           field<&T::include_pdfs>("include_pdfs"),
                           field<&T::include_non_200>("include_non_200"),
                           field<&T::lastmod>("lastmod"),
                           field<&T::lastmod_datetime>("lastmod_datetime"),
                           field<&T::priority>("priority"),
                           field<&T::changefreq>("changefreq"),
                           field<&T::include_images>("include_images"),
                           field<&T::image_cdn_domains>("image_cdn_domains"),
                           field<&T::include_external_images>("include_external_images"),
                           field<&T::min_image_inlinks>("min_image_inlinks"),
                           field<&T::hreflang>("hreflang"),
                           field<&T::include_patterns>("include_patterns"),
                           field<&T::exclude_patterns>("exclude_patterns"),
                           field<&T::max_urls_per_file, UsizeCodec>("max_urls_per_file"),
                           field<&T::max_bytes_per_file, UsizeCodec>("max_bytes_per_file"),
                           field<&T::gzip>("gzip"),
                       })
      .with_default_record(default_sitemap_options);
}

}  // namespace quarnel::core::json
