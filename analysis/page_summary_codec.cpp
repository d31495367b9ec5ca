#include "analysis/page_summary_codec.h"

#include <xxhash.h>

#include <bit>
#include <cstring>

namespace quarnel::analysis {

namespace {

// The first byte names the layout; a newer layout gets a new number. Layout
// 4 is layout 3 with the mark of the segmenters that cut the keyword as the
// last byte before the checksum. Layout 3 is layout 2 with the XXH3-64 of
// every byte before it in its last eight, so that a flipped byte is told
// from a summary (a flipped hash would otherwise read as another page's).
// Layout 2, of older files, may leave out the depth (a page no link
// reaches) and holds the keyword name; layout 1, older still, always has a
// depth and no name. Neither has a checksum: they read as they are.
constexpr std::uint8_t kLayout = 4;
constexpr std::uint8_t kLayoutWithoutMark = 3;
constexpr std::uint8_t kLayoutWithoutChecksum = 2;
constexpr std::uint8_t kLayoutWithEveryDepth = 1;
constexpr std::size_t kChecksumBytes = 8;

std::uint64_t checksum(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// Presence bits of the optional fields.
enum Present : std::uint16_t {
  has_readability = 0x1,
  has_title_px = 0x2,
  has_desc_px = 0x4,
  has_main_keyword = 0x8,
  has_redirect_url = 0x10,
  has_canonical_url = 0x20,
  has_amp_url = 0x40,
  has_reason = 0x80,
  has_depth = 0x100,
  has_keyword_name = 0x200,
};

class Writer {
 public:
  void byte(std::uint8_t b) { out_.push_back(b); }
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
  }
  void fixed(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void text(std::string_view t) {
    varint(t.size());
    out_.insert(out_.end(), t.begin(), t.end());
  }
  // Ends the bytes with the checksum of all before it.
  std::vector<std::uint8_t> take_checksummed() {
    fixed(checksum(out_));
    return std::move(out_);
  }

 private:
  std::vector<std::uint8_t> out_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == in_.size(); }

  std::uint8_t byte() {
    if (pos_ >= in_.size()) return fail();
    return in_[pos_++];
  }
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= in_.size()) return fail();
      const std::uint8_t b = in_[pos_++];
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
    return fail();
  }
  template <class T>
  T number() {
    const std::uint64_t v = varint();
    if (v > std::numeric_limits<T>::max()) return fail();
    return static_cast<T>(v);
  }
  std::uint64_t fixed() {
    if (in_.size() - pos_ < 8) return fail();
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(in_[pos_++]) << (8 * i);
    return v;
  }
  std::string text() {
    const std::uint64_t n = varint();
    if (!ok_ || n > in_.size() - pos_) return fail(), std::string();
    std::string t(reinterpret_cast<const char*>(in_.data() + pos_), static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return t;
  }
  // A count of items that each take at least one byte.
  std::size_t count() {
    const std::uint64_t n = varint();
    if (!ok_ || n > in_.size() - pos_) return fail(), 0;
    return static_cast<std::size_t>(n);
  }

 private:
  std::uint8_t fail() {
    ok_ = false;
    pos_ = in_.size();
    return 0;
  }
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

std::vector<std::uint8_t> encode_page_summary(const PageSummary& s) {
  Writer w;
  w.byte(kLayout);
  std::uint16_t present = 0;
  if (s.readability) present |= has_readability;
  if (s.title_px) present |= has_title_px;
  if (s.desc_px) present |= has_desc_px;
  if (s.main_keyword) present |= has_main_keyword;
  if (s.redirect_url) present |= has_redirect_url;
  if (s.canonical_url) present |= has_canonical_url;
  if (s.amp_url) present |= has_amp_url;
  if (s.non_indexable_reason) present |= has_reason;
  if (s.depth) present |= has_depth;
  if (s.keyword_name) present |= has_keyword_name;
  w.varint(present);
  w.varint(s.flags);
  w.varint(s.status);
  w.varint(s.redirect_hops);
  w.varint(s.final_status);
  if (s.depth) w.varint(*s.depth);
  w.varint(s.word_count);
  for (std::uint64_t h : {s.title_hash, s.description_hash, s.keywords_hash, s.h1_hash, s.h2_hash, s.content_key,
                          s.keyword_key, s.simhash}) {
    w.fixed(h);
  }
  if (s.readability) w.fixed(std::bit_cast<std::uint64_t>(*s.readability));
  if (s.title_px) w.varint(*s.title_px);
  if (s.desc_px) w.varint(*s.desc_px);
  if (s.main_keyword) w.text(*s.main_keyword);
  if (s.redirect_url) w.text(*s.redirect_url);
  if (s.canonical_url) w.text(*s.canonical_url);
  if (s.amp_url) w.text(*s.amp_url);
  if (s.non_indexable_reason) w.text(*s.non_indexable_reason);
  if (s.keyword_name) w.text(*s.keyword_name);
  w.varint(s.spelling_errors.size());
  for (const std::string& word : s.spelling_errors) w.text(word);
  w.varint(s.hreflang.size());
  for (const auto& [lang, url] : s.hreflang) {
    w.text(lang);
    w.text(url);
  }
  w.byte(s.segmenters);
  return w.take_checksummed();
}

core::Result<PageSummary, std::string> decode_page_summary(std::span<const std::uint8_t> bytes, std::string url) {
  const std::uint8_t layout = bytes.empty() ? 0 : bytes[0];
  if (layout != kLayout && layout != kLayoutWithoutMark && layout != kLayoutWithoutChecksum &&
      layout != kLayoutWithEveryDepth) {
    return core::fail(std::string("page summary of an unknown layout"));
  }
  if (layout == kLayout || layout == kLayoutWithoutMark) {
    if (bytes.size() <= kChecksumBytes) return core::fail(std::string("page summary is cut short or damaged"));
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kChecksumBytes);
    Reader stored(bytes.last(kChecksumBytes));
    if (stored.fixed() != checksum(body)) return core::fail(std::string("page summary does not match its checksum"));
    bytes = body;
  }
  Reader r(bytes);
  r.byte();
  PageSummary s;
  s.url = std::move(url);
  auto present = r.number<std::uint16_t>();
  if (layout == kLayoutWithEveryDepth) present = (present & 0xFF) | has_depth;
  s.flags = r.number<std::uint16_t>();
  s.status = r.number<std::uint16_t>();
  s.redirect_hops = r.number<std::uint16_t>();
  s.final_status = r.number<std::uint16_t>();
  if (present & has_depth) {
    s.depth = r.number<std::uint32_t>();
  } else {
    s.depth.reset();
  }
  s.word_count = r.number<std::uint32_t>();
  for (std::uint64_t* h : {&s.title_hash, &s.description_hash, &s.keywords_hash, &s.h1_hash, &s.h2_hash,
                           &s.content_key, &s.keyword_key, &s.simhash}) {
    *h = r.fixed();
  }
  if (present & has_readability) s.readability = std::bit_cast<double>(r.fixed());
  if (present & has_title_px) s.title_px = r.number<std::uint32_t>();
  if (present & has_desc_px) s.desc_px = r.number<std::uint32_t>();
  if (present & has_main_keyword) s.main_keyword = r.text();
  if (present & has_redirect_url) s.redirect_url = r.text();
  if (present & has_canonical_url) s.canonical_url = r.text();
  if (present & has_amp_url) s.amp_url = r.text();
  if (present & has_reason) s.non_indexable_reason = r.text();
  if (present & has_keyword_name) s.keyword_name = r.text();
  const std::size_t words = r.count();
  s.spelling_errors.reserve(words);
  for (std::size_t i = 0; i < words && r.ok(); ++i) s.spelling_errors.push_back(r.text());
  const std::size_t pairs = r.count();
  s.hreflang.reserve(pairs);
  for (std::size_t i = 0; i < pairs && r.ok(); ++i) {
    std::string lang = r.text();
    s.hreflang.emplace_back(std::move(lang), r.text());
  }
  if (layout == kLayout) {
    s.segmenters = r.byte();
  } else if ((s.main_keyword && core::text::holds_dictionary_text(*s.main_keyword)) ||
             (s.keyword_name && core::text::holds_dictionary_text(*s.keyword_name))) {
    // Cut before the mark, by ICU's break alone: a keyword of Chinese or
    // Japanese words is out of date. (A page that had none is left as it
    // is: telling it from an English one would take every old page's record.)
    s.segmenters = core::text::segmenter_mark::unknown;
  }
  if (!r.ok() || !r.at_end()) return core::fail(std::string("page summary is cut short or damaged"));
  return s;
}

}  // namespace quarnel::analysis
