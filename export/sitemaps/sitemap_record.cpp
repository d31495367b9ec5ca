/*
 * Turns a stored page blob into a PageRecord that carries just what a sitemap needs. One route
 * reads the JSON into cut-down view structs and moves their members into the record. The other
 * walks the text by hand, stops as soon as it has the head, and takes the rest from the page's
 * row. The second falls back to the first whenever the links list may hold something or the text
 * is laid out otherwise, so a malformed record gets its error from the view route.
 */
#include "export/sitemaps/sitemap_record.h"

#include "core/json/empty_list_key.h"
#include "core/json/json.h"
#include "store/codec.h"

namespace quarnel::exporting {

namespace {

// The kind is enough, because a link is only asked whether it points to a previous page.
struct LinkKindView {
  core::LinkKind kind = core::LinkKind::hyperlink;
};

struct DirectivesView {
  bool noindex = false;
  bool none = false;
};

struct FetchView {
  std::uint16_t status = 0;
  std::vector<core::Header> headers;
  std::vector<core::RedirectHop> redirect_chain;
};

// Media does not change the members, only the keys that the JSON description below lists. With
// false, images and hreflang stay empty.
template <bool Media>
struct DataView {
  std::vector<std::string> canonicals;
  DirectivesView directives;
  std::vector<LinkKindView> links;
  std::vector<core::ImageRef> images;
  std::vector<core::HreflangRef> hreflang;
};

// Passes Media on to its page data; the record's own members are the same either way.
template <bool Media>
struct RecordView {
  std::string url;
  std::optional<std::uint32_t> depth = 0;
  bool is_internal = false;
  core::ResourceType resource_type = core::ResourceType::unknown;
  FetchView fetch;
  std::optional<DataView<Media>> data;
  core::Indexability indexability = core::Indexability::indexable;
  std::optional<std::string> indexability_reason;
  bool blocked_by_robots = false;
};

}  // namespace

}  // namespace quarnel::exporting

namespace quarnel::core::json {

// The same keys and presence rules as the whole records' declarations.
template <>
struct JsonRecord<exporting::LinkKindView> {
  static RecordDesc<exporting::LinkKindView> describe() {
    using T = exporting::LinkKindView;
    return {"Link", {field<&T::kind>("kind")}};
  }
};

template <>
struct JsonRecord<exporting::DirectivesView> {
  static RecordDesc<exporting::DirectivesView> describe() {
    using T = exporting::DirectivesView;
    return {"Directives", {field<&T::noindex>("noindex"), field<&T::none>("none")}};
  }
};

template <>
struct JsonRecord<exporting::FetchView> {
  static RecordDesc<exporting::FetchView> describe() {
    using T = exporting::FetchView;
    return {"FetchResult",
            {
                field<&T::status>("status"),
                field<&T::headers>("headers"),
                field<&T::redirect_chain>("redirect_chain"),
            }};
  }
};

template <bool Media>
struct JsonRecord<exporting::DataView<Media>> {
  static RecordDesc<exporting::DataView<Media>> describe() {
    using T = exporting::DataView<Media>;
    // The two lists must stay alike except for images and hreflang. A member missing from a list
    // keeps its default, and decode_view would copy that default without noticing.
    if constexpr (Media) {
      return {"PageData",
              {
                  field<&T::canonicals>("canonicals"),
                  field<&T::directives>("directives"),
                  field<&T::links>("links"),
                  field<&T::images>("images"),
                  field<&T::hreflang>("hreflang"),
              }};
    } else {
      return {"PageData",
              {
                  field<&T::canonicals>("canonicals"),
                  field<&T::directives>("directives"),
                  field<&T::links>("links"),
              }};
    }
  }
};

template <bool Media>
struct JsonRecord<exporting::RecordView<Media>> {
  static RecordDesc<exporting::RecordView<Media>> describe() {
    using T = exporting::RecordView<Media>;
    return {"PageRecord",
            {
                field<&T::url>("url"),
                field<&T::depth>("depth"),
                field<&T::is_internal>("is_internal"),
                field<&T::resource_type>("resource_type"),
                field<&T::fetch>("fetch"),
                field<&T::data>("data"),
                field<&T::indexability>("indexability"),
                field<&T::indexability_reason>("indexability_reason"),
                field<&T::blocked_by_robots>("blocked_by_robots"),
            }};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::exporting {

namespace {

template <bool Media>
store::StoreResult<core::PageRecord> decode_view(std::span<const std::uint8_t> blob) {
  // An error from decode_blob is passed on as it is, while a JSON error is first turned into a
  // storage error, so callers see one error type.
  auto bytes = store::decode_blob(blob);
  if (!bytes) return core::fail(std::move(bytes).error());
  auto view = core::json::read_json<RecordView<Media>>(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!view) return core::fail(store::storage_error(view.error()));
  core::PageRecord record;
  record.url = std::move(view->url);
  record.depth = view->depth;
  record.is_internal = view->is_internal;
  record.resource_type = view->resource_type;
  record.fetch.status = view->fetch.status;
  record.fetch.headers = std::move(view->fetch.headers);
  record.fetch.redirect_chain = std::move(view->fetch.redirect_chain);
  record.indexability = view->indexability;
  record.indexability_reason = std::move(view->indexability_reason);
  record.blocked_by_robots = view->blocked_by_robots;
  // Page data is made only when the stored record has it, because sitemap_eligible and
  // sitemap_images treat a record without data differently from one with empty data.
  if (view->data) {
    DataView<Media>& from = *view->data;
    core::PageData& data = record.data.emplace();
    data.canonicals = std::move(from.canonicals);
    data.directives.noindex = from.directives.noindex;
    data.directives.none = from.directives.none;
    // One link is enough for has_prev_link. Links of kinds hyperlink, prev, prev become a single
    // link whose kind is prev and whose other members are defaults.
    for (const LinkKindView& link : from.links) {
      if (link.kind != core::LinkKind::prev) continue;
      data.links.emplace_back().kind = core::LinkKind::prev;
      break;
    }
    data.images = std::move(from.images);
    data.hreflang = std::move(from.hreflang);
  }
  return record;
}

}  // namespace

store::StoreResult<core::PageRecord> decode_sitemap_record(std::span<const std::uint8_t> blob, bool media) {
  return media ? decode_view<true>(blob) : decode_view<false>(blob);
}

namespace {

namespace json = core::json;

// Reads one value with the codec of its type, so a member parsed by hand is decoded by the same
// rules as elsewhere; false means the value did not fit.
template <class T>
bool read_as(json::TextReader& in, T& out) {
  return json::CodecFor<T>::read(in, out);
}

// The fetch result's status, headers and redirect chain; its other members
// are skipped. False for a text not laid out as the records are written.
bool read_fetch_head(json::TextReader& in, core::FetchResult& fetch) {
  if (in.peek_token() != '{' || !in.enter()) return false;
  unsigned seen = 0;
  bool first = true;
  std::string_view key;
  for (;;) {
    const int k = in.next_key(first, key);
    // A negative result is a broken text and zero is the end of the object, which is the only way
    // out of the loop that can succeed.
    if (k < 0) return false;
    if (k == 0) break;
    if (!in.read_colon()) return false;
    unsigned bit = 0;
    bool read = true;
    if (key == "status") {
      bit = 1;
      read = read_as(in, fetch.status);
    } else if (key == "headers") {
      bit = 2;
      read = read_as(in, fetch.headers);
    } else if (key == "redirect_chain") {
      bit = 4;
      read = read_as(in, fetch.redirect_chain);
    } else {
      read = in.skip_value();
    }
    // A skipped member leaves bit at 0 and may repeat, but a second "status", "headers" or
    // "redirect_chain" fails. The caller then decodes the whole view.
    if (!read || (seen & bit) != 0) return false;
    seen |= bit;
  }
  in.bump();
  in.leave();
  // 1 + 2 + 4 = 7, so all three members must have been there. Without "redirect_chain" the sum is
  // 3 and the head is refused rather than returned with a default.
  return seen == 7;
}

// The record's url, depth, is_internal, resource_type and fetch head;
// reading stops once it has them. None for a text not laid out as the
// records are written (the whole view then says what is wrong).
std::optional<core::PageRecord> read_head(std::string_view text) {
  // The reader is given the float style of the whole PageRecord, the type that the text was
  // written from.
  json::TextReader in(text, json::default_float_style<core::PageRecord>());
  if (in.peek_token() != '{' || !in.enter()) return std::nullopt;
  core::PageRecord record;
  unsigned seen = 0;
  bool first = true;
  std::string_view key;
  // 31 is 1 + 2 + 4 + 8 + 16, one bit for each wanted member. The loop ends right after the fifth,
  // so the text behind it is not looked at here. An object that closes earlier makes next_key
  // return something other than 1, and the head is refused.
  while (seen != 31) {
    if (in.next_key(first, key) != 1 || !in.read_colon()) return std::nullopt;
    unsigned bit = 0;
    bool read = true;
    if (key == "url") {
      bit = 1;
      read = read_as(in, record.url);
    } else if (key == "depth") {
      bit = 2;
      read = read_as(in, record.depth);
    } else if (key == "is_internal") {
      bit = 4;
      read = read_as(in, record.is_internal);
    } else if (key == "resource_type") {
      bit = 8;
      read = read_as(in, record.resource_type);
    } else if (key == "fetch") {
      bit = 16;
      read = read_fetch_head(in, record.fetch);
    } else {
      read = in.skip_value();
    }
    // As in read_fetch_head, a wanted member that repeats or does not decode gives up the short
    // route.
    if (!read || (seen & bit) != 0) return std::nullopt;
    seen |= bit;
  }
  return record;
}

}  // namespace

store::StoreResult<core::PageRecord> decode_sitemap_head(std::span<const std::uint8_t> blob,
                                                         const SitemapRowFacts& row) {
  auto bytes = store::decode_blob(blob);
  if (!bytes) return core::fail(std::move(bytes).error());
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::optional<core::PageRecord> record;
  // The head parse ignores links, so it may run only when the text has nothing but an empty links
  // list; otherwise a previous-page link would be lost.
  if (json::only_empty_list(text, "\"links\":")) record = read_head(text);
  // Starts again from the blob and leaves the row's facts unused, because the view reads the same
  // fields from the record. A text that is not a record gets its error here.
  if (!record) return decode_sitemap_record(blob, false);
  record->indexability = row.indexability;
  record->blocked_by_robots = row.blocked_by_robots;
  // The reason the default sitemap leaves the page out for, which the
  // sitemap of noindex pages lists it for, canonical or not.
  if (row.noindex_reason) record->indexability_reason = std::string(core::indexability_reason::kNoindex);
  // Page data is made only when there is something to put in it. A page with data but without
  // canonical or noindex ends up with none, which gives the same eligibility, as its links list is
  // known to be empty.
  if (row.canonical || row.noindex) {
    core::PageData& data = record->data.emplace();
    if (row.canonical) data.canonicals = {*row.canonical};
    // The row has one fact for both noindex and none, so both arrive here as noindex and the none
    // member keeps its default.
    data.directives.noindex = row.noindex;
  }
  return std::move(*record);
}

}  // namespace quarnel::exporting
