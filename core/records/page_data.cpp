/*
 * Maps a page's extracted data to its JSON keys and sets how each field behaves when it has
 * nothing to say. Fields without a mark are written each time; those marked defaulted() may be
 * missing from a record being read, and those with omit_when() are also left out on writing when
 * their test holds. The segmentation of the text has no entry here, so it is not stored and has to
 * be made again for a page read back.
 */
#include "core/records/page_data.h"

namespace quarnel::core::json {

RecordDesc<PageData> JsonRecord<PageData>::describe() {
  using T = PageData;
  using OptionalUsize = OptionalCodec<UsizeCodec>;
  // An optional count needs its codec wrapped, hence OptionalUsize where the plain counts name
  // UsizeCodec. unnamed_links is defaulted but not omitted, so an unset value still appears in the
  // output, unlike the two cut offsets, whose keys vanish. A new field that existing records lack
  // needs defaulted() unless it is optional, or reading them fails with a missing field.
  return {"PageData",
          {
              field<&T::titles>("titles"),
              field<&T::meta_descriptions>("meta_descriptions"),
              field<&T::meta_keywords>("meta_keywords"),
              field<&T::h1>("h1"),
              field<&T::h2>("h2"),
              field<&T::canonicals>("canonicals"),
              field<&T::canonical_relative>("canonical_relative"),
              field<&T::directives>("directives"),
              field<&T::lang>("lang"),
              field<&T::charset>("charset"),
              field<&T::viewport>("viewport"),
              field<&T::word_count, UsizeCodec>("word_count"),
              field<&T::sentence_count, UsizeCodec>("sentence_count"),
              field<&T::text>("text"),
              field<&T::body_text_len, UsizeCodec>("body_text_len"),
              field<&T::html_len, UsizeCodec>("html_len"),
              field<&T::content_hash>("content_hash"),
              field<&T::simhash>("simhash"),
              field<&T::links>("links"),
              field<&T::images>("images"),
              field<&T::hreflang>("hreflang"),
              field<&T::og>("og"),
              field<&T::twitter>("twitter"),
              field<&T::structured>("structured"),
              field<&T::meta_refresh>("meta_refresh"),
              field<&T::amp_html_url>("amp_html_url"),
              field<&T::is_amp>("is_amp"),
              field<&T::forms>("forms"),
              field<&T::custom_search>("custom_search"),
              field<&T::custom_extraction>("custom_extraction"),
              field<&T::custom_js>("custom_js").defaulted(),
              field<&T::has_head>("has_head"),
              field<&T::head_count, UsizeCodec>("head_count"),
              field<&T::body_count, UsizeCodec>("body_count"),
              field<&T::elements_outside_head>("elements_outside_head"),
              field<&T::toc_links, UsizeCodec>("toc_links").defaulted(),
              field<&T::tables, UsizeCodec>("tables").defaulted(),
              field<&T::lists, UsizeCodec>("lists").defaulted(),
              field<&T::article_modified>("article_modified").defaulted(),
              field<&T::article_published>("article_published").defaulted(),
              field<&T::unnamed_links, OptionalUsize>("unnamed_links").defaulted(),
              field<&T::nesting_cut_at, OptionalUsize>("nesting_cut_at")
                  .defaulted()
                  .omit_when([](const T& d) { return !d.nesting_cut_at.has_value(); }),
              field<&T::code_words>("code_words").defaulted().omit_when([](const T& d) {
                // Leaving the key out loses nothing: defaulted() gives the empty list back on
                // reading. The two marks belong together here, because a list, unlike an optional,
                // is required without defaulted().
                return d.code_words.empty();
              }),
              field<&T::code_anchors>("code_anchors").defaulted().omit_when([](const T& d) {
                // Tested apart from code_words, so a page with code but no links named by code
                // writes just the words.
                return d.code_anchors.empty();
              }),
              field<&T::link_spans>("link_spans").defaulted().omit_when([](const T& d) {
                // An absent key reads back as an empty list, so a record without spans cannot be
                // told from a page whose links have no text in `text`.
                return d.link_spans.empty();
              }),
              field<&T::meta_refresh_content>("meta_refresh_content").defaulted().omit_when([](const T& d) {
                // Tests presence, not emptiness: content that is set but empty is still written.
                return !d.meta_refresh_content.has_value();
              }),
              field<&T::rendered_directives>("rendered_directives").defaulted().omit_when([](const T& d) {
                // Absent means that the rendered document gave nothing different to compare, so
                // directives that are set are written even if they hold default values.
                return !d.rendered_directives.has_value();
              }),
              field<&T::size_cut_at, OptionalUsize>("size_cut_at")
                  .defaulted()
                  .omit_when([](const T& d) { return !d.size_cut_at.has_value(); }),
              field<&T::custom_rules_stopped>("custom_rules_stopped").defaulted().omit_when([](const T& d) {
                // Unset means no rule ran out of its allowance, and the key stays out of the
                // record.
                return !d.custom_rules_stopped.has_value();
              }),
          }};
}

}  // namespace quarnel::core::json
