// ContentDecoder: undoes a response's content codings (gzip, deflate, br,
// zstd) as its body arrives, and tells a whole body from one that stopped
// before the end of its compressed stream. A stream cut short decodes to a
// plausible first part of the page with no error from the decoder, so the
// end is checked, never assumed: a body is whole only when every coding's
// stream reached its end marker (zlib's Z_STREAM_END, brotli's success, the
// end of a zstd frame).
//
// Read as browsers and curl read them: "x-gzip" is gzip; a gzip body may
// hold several members one after another (RFC 1952), each joined once it
// decodes whole (one cut short is a body cut short), and bytes after the
// last whole member are left aside, a member that opens with the magic
// bytes and then is not gzip among them; gzip also takes a
// zlib stream; deflate takes a zlib stream or, as some servers send it, raw
// deflate without the zlib header (then up to four stray trailer bytes are
// let be); "identity" is nothing to undo; several codings are undone last
// first. A coding that is not known fails at the first body byte (an empty
// body needs no decoding, so it is let be).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/fetch_records.h"

namespace quarnel::fetch {

// Codings undone for one body at most; a longer list is refused.
inline constexpr std::size_t kMaxContentCodings = 5;

// The reasons a body is broken, after "broken {coding} body: ".
inline constexpr std::string_view kStreamEndsEarly = "the compressed stream ends early";
inline constexpr std::string_view kDataAfterEnd = "data after the end of the compressed stream";

// "broken {coding} body: {reason}". Worth another request: the next answer
// may come whole.
std::string broken_body_message(std::string_view coding, std::string_view reason);
// "unsupported content coding {coding}"; like kTooManyCodings, not worth
// another request: the server would say the same again.
std::string unsupported_coding_message(std::string_view coding);
inline constexpr std::string_view kTooManyCodings = "more than 5 content codings";

class ContentDecoder {
 public:
  // For the values of a response's Content-Encoding headers in arrival
  // order (each a comma-separated list). None when there is nothing to
  // undo.
  static std::unique_ptr<ContentDecoder> for_codings(const std::vector<std::string_view>& values);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Decodes the next bytes of the body onto `out`, stopping early once
  // `out` holds `cap` bytes (the caller is then done with the body). Fails
  // when the bytes cannot be what their codings say.
  std::optional<SendError> feed(std::string_view in, std::string& out,
                                std::size_t cap = static_cast<std::size_t>(-1));
  // After the last byte: fails when a stream ended before its end marker.
  std::optional<SendError> finish();

  struct Stage;

 private:
  ContentDecoder() = default;
  std::optional<SendError> run(std::size_t stage, std::string_view in, std::string& out,
                               std::size_t cap);

  std::vector<std::unique_ptr<Stage>> stages_;  // in decoding order
  std::vector<std::string> scratch_;            // between stage k and k + 1
  std::optional<SendError> refused_;            // an unknown coding, or too many
};

}  // namespace quarnel::fetch
