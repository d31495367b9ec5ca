// Reading gzip (RFC 1952) the one way every path reads it: the page decoder,
// sitemaps and URL lists, the mirror's sitemaps and server logs.
//
// The member rule, as browsers and curl read a body: a stream may hold
// several members one after another, each joined once it decodes whole (a
// member cut short, the first or a later one, is a stream cut short, never
// a smaller whole); bytes after the last whole member are left aside, a
// member that opens with the magic bytes and then is not gzip among them.
// A zlib stream (RFC 1950) is read too where the caller allows it: servers
// label one "gzip".
//
// Whether bytes are gzip is decided by the bytes (the magic 1F 8B), never by
// a file name or a content type. What comes out is held to a cap that the
// caller gives; stopping there is a cut, which the reader reports and the
// caller says (a warning, a note, a finding), never a whole result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarnel::core::compress {

// The reasons a stream is refused.
inline constexpr std::string_view kGzipEndsEarly = "the compressed stream ends early";
inline constexpr std::string_view kGzipCancelled = "cancelled";

// Data that opens with the gzip magic bytes (and is long enough to hold a
// header's first byte after them).
bool starts_as_gzip(std::string_view bytes);

// Inflates a gzip stream as its bytes arrive.
class GzipInflater {
 public:
  // `zlib_too`: a stream that opens as zlib (not gzip) is read as one.
  explicit GzipInflater(bool zlib_too = false);
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // Decodes from the front of `in`, which it advances, onto `out` until `in`
  // is used up with nothing held back, or `out` holds `cap` bytes (a later
  // call, with or without new input, goes on with what was held back). The
  // reason when the bytes are not gzip.
  std::optional<std::string> decode(std::string_view& in, std::string& out,
                                    std::size_t cap = static_cast<std::size_t>(-1));
  // Every member began reached its end (or none began: no bytes came).
  bool complete() const;
  // Output waiting to go out (a whole member held under the cap).
  bool has_pending_output() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct Gunzipped {
  std::string bytes;
  // Stopped at the cap: `bytes` is the first `cap` bytes, not the whole.
  bool cut = false;
};

// The whole of `bytes` inflated by the member rule, at most `max_output`
// bytes; `cancelled`, when given, is asked between pieces. Errors: the
// inflater's reason, kGzipEndsEarly, kGzipCancelled.
Result<Gunzipped, std::string> gunzip(std::string_view bytes, std::uint64_t max_output,
                                      const std::function<bool()>& cancelled = {});

// What the start of a stream inflates to, for a reader that takes the first
// part of a document (a body read to a limit, one that broke off): where the
// stream stops short, the bytes are what came before the stop, and `stopped`
// says why (the words of a cut at `max_output`, kGzipEndsEarly, the
// inflater's reason). A whole stream within the cap has none.
struct GunzippedStart {
  std::string bytes;
  std::optional<std::string> stopped;
};
GunzippedStart gunzip_start(std::string_view bytes, std::uint64_t max_output);

// "unpacked to more than {n} bytes; the rest was not read" — the words of a cut.
std::string gzip_cut_message(std::uint64_t max_output);

}  // namespace quarnel::core::compress
