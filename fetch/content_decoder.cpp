#include "fetch/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/compress/gzip_reader.h"
#include "core/text/ascii.h"
#include "fetch/header_text.h"

namespace quarnel::fetch {

// Decoded bytes go through a stage's own buffer of this size on their way
// to the output, and pass between stages in pieces of it.
constexpr std::size_t kPiece = 32 * 1024;

struct ContentDecoder::Stage {
  explicit Stage(std::string coding) : name(std::move(coding)) {}
  virtual ~Stage() = default;
  // Decodes from the front of `in`, which it advances, onto `out` until
  // `in` is used up with nothing held back, or `out` holds `cap` bytes (a
  // later call, with or without new input, goes on with what was held
  // back). The reason when the bytes are not what the coding says.
  virtual std::optional<std::string> decode(std::string_view& in, std::string& out,
                                            std::size_t cap) = 0;
  // The stream reached its end marker, or never began (an empty body).
  virtual bool complete() const = 0;

  std::string name;
  char buffer[kPiece];
};

namespace {

std::optional<std::string> after_end(std::string_view& in, std::size_t& tolerated) {
  const std::size_t take = std::min(in.size(), tolerated);
  tolerated -= take;
  in.remove_prefix(take);
  if (in.empty()) return std::nullopt;
  in = {};
  return std::string(kDataAfterEnd);
}

// Whether two bytes open a zlib stream (RFC 1950): deflate, a window of at
// most 32 KiB, and the check bits. Raw deflate from any encoder fails it:
// its first byte's low nibble is never 8.
bool zlib_header(unsigned char cmf, unsigned char flg) {
  return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

// gzip and x-gzip: the one gzip reader's member rule, a zlib stream too.
class GzipStage final : public ContentDecoder::Stage {
 public:
  explicit GzipStage(std::string coding) : Stage(std::move(coding)), inflater_(true) {}

  std::optional<std::string> decode(std::string_view& in, std::string& out,
                                    std::size_t cap) override {
    return inflater_.decode(in, out, cap);
  }
  // A member cut short, the first or a later one, is a body cut short.
  bool complete() const override { return inflater_.complete(); }

 private:
  core::compress::GzipInflater inflater_;
};

// deflate: a zlib stream or, as some servers send it, raw deflate.
class DeflateStage final : public ContentDecoder::Stage {
 public:
  explicit DeflateStage(std::string coding) : Stage(std::move(coding)) {}
  ~DeflateStage() override {
    if (ready_) inflateEnd(&z_);
  }

  std::optional<std::string> decode(std::string_view& in, std::string& out,
                                    std::size_t cap) override {
    fed_ = fed_ || !in.empty();
    // The first two bytes tell zlib from raw.
    if (!ready_) {
      const std::size_t take = std::min(in.size(), 2 - head_.size());
      head_.append(in.substr(0, take));
      in.remove_prefix(take);
      if (head_.size() < 2) return std::nullopt;
      const bool zlib = zlib_header(static_cast<unsigned char>(head_[0]), static_cast<unsigned char>(head_[1]));
      ready_ = inflateInit2(&z_, zlib ? MAX_WBITS : -MAX_WBITS) == Z_OK;
      if (!ready_) return std::string("out of memory");
      // A raw stream has no trailer of its own; some servers add one.
      if (!zlib) tolerated_ = 4;
      std::string_view head = head_;
      if (auto reason = inflate_some(head, out, cap)) return reason;
    }
    return inflate_some(in, out, cap);
  }

  bool complete() const override { return !fed_ || ended_; }

 private:
  std::optional<std::string> inflate_some(std::string_view& in, std::string& out, std::size_t cap) {
    if (ended_) return after_end(in, tolerated_);
    while (out.size() < cap) {
      const std::size_t room = std::min(kPiece, cap - out.size());
      const std::size_t offered = std::min<std::size_t>(in.size(), UINT_MAX);
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      z_.avail_in = static_cast<uInt>(offered);
      z_.next_out = reinterpret_cast<Bytef*>(buffer);
      z_.avail_out = static_cast<uInt>(room);
      const int rc = inflate(&z_, Z_NO_FLUSH);
      in.remove_prefix(offered - z_.avail_in);
      out.append(buffer, room - z_.avail_out);
      switch (rc) {
        case Z_STREAM_END:
          ended_ = true;
          return after_end(in, tolerated_);
        case Z_OK:
          if (in.empty() && z_.avail_out != 0) return std::nullopt;
          continue;
        case Z_BUF_ERROR:  // no progress: the input is used up
          return std::nullopt;
        default:
          return reason(rc);
      }
    }
    return std::nullopt;
  }

  std::string reason(int rc) const {
    if (z_.msg != nullptr) return z_.msg;
    switch (rc) {
      case Z_NEED_DICT: return "needs a preset dictionary";
      case Z_MEM_ERROR: return "out of memory";
      default: return "invalid data";
    }
  }

  z_stream z_{};
  bool ready_ = false;
  bool fed_ = false;
  bool ended_ = false;
  std::string head_;           // its first bytes, until zlib or raw is known
  std::size_t tolerated_ = 0;  // bytes after the end let be
};

class BrotliStage final : public ContentDecoder::Stage {
 public:
  explicit BrotliStage(std::string coding)
      : Stage(std::move(coding)), state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~BrotliStage() override {
    if (state_) BrotliDecoderDestroyInstance(state_);
  }

  std::optional<std::string> decode(std::string_view& in, std::string& out,
                                    std::size_t cap) override {
    if (ended_) return after_end(in, no_tolerance_);
    if (!state_) return std::string("out of memory");
    fed_ = fed_ || !in.empty();
    while (out.size() < cap) {
      const std::size_t room = std::min(kPiece, cap - out.size());
      std::size_t avail_in = in.size();
      const auto* next_in = reinterpret_cast<const std::uint8_t*>(in.data());
      std::size_t avail_out = room;
      auto* next_out = reinterpret_cast<std::uint8_t*>(buffer);
      const BrotliDecoderResult r =
          BrotliDecoderDecompressStream(state_, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      in.remove_prefix(in.size() - avail_in);
      out.append(buffer, room - avail_out);
      switch (r) {
        case BROTLI_DECODER_RESULT_SUCCESS:
          ended_ = true;
          return after_end(in, no_tolerance_);
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
          return std::nullopt;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
          continue;
        default:
          return reason();
      }
    }
    return std::nullopt;
  }

  bool complete() const override { return !fed_ || ended_; }

 private:
  // "_ERROR_FORMAT_PADDING_1" reads as "invalid data (format padding 1)".
  std::string reason() const {
    std::string_view name = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_));
    if (name.starts_with("_ERROR_")) name.remove_prefix(7);
    std::string text = core::text::ascii_lower(name);
    std::replace(text.begin(), text.end(), '_', ' ');
    return "invalid data (" + text + ")";
  }

  BrotliDecoderState* state_;
  bool fed_ = false;
  bool ended_ = false;
  std::size_t no_tolerance_ = 0;
};

class ZstdStage final : public ContentDecoder::Stage {
 public:
  explicit ZstdStage(std::string coding) : Stage(std::move(coding)), stream_(ZSTD_createDStream()) {
    if (stream_ && ZSTD_isError(ZSTD_initDStream(stream_))) {
      ZSTD_freeDStream(stream_);
      stream_ = nullptr;
    }
  }
  ~ZstdStage() override {
    if (stream_) ZSTD_freeDStream(stream_);
  }

  // A body may hold several frames one after another; it is whole when the
  // last one is.
  std::optional<std::string> decode(std::string_view& in, std::string& out,
                                    std::size_t cap) override {
    if (!stream_) return std::string("out of memory");
    fed_ = fed_ || !in.empty();
    while (out.size() < cap) {
      const std::size_t room = std::min(kPiece, cap - out.size());
      ZSTD_inBuffer input{in.data(), in.size(), 0};
      ZSTD_outBuffer output{buffer, room, 0};
      const std::size_t rc = ZSTD_decompressStream(stream_, &output, &input);
      in.remove_prefix(input.pos);
      out.append(buffer, output.pos);
      if (ZSTD_isError(rc)) return std::string(ZSTD_getErrorName(rc));
      // Without progress the answer is about the next frame, not this one.
      if (input.pos > 0 || output.pos > 0) frame_ended_ = rc == 0;
      if (in.empty() && output.pos < output.size) return std::nullopt;
    }
    return std::nullopt;
  }

  bool complete() const override { return !fed_ || frame_ended_; }

 private:
  ZSTD_DStream* stream_;
  bool fed_ = false;
  bool frame_ended_ = false;
};

SendError broken(const ContentDecoder::Stage& stage, std::string_view reason) {
  return SendError{FetchErrorKind::other, broken_body_message(stage.name, reason), true};
}

}  // namespace

std::string broken_body_message(std::string_view coding, std::string_view reason) {
  return "broken " + std::string(coding) + " body: " + std::string(reason);
}

std::string unsupported_coding_message(std::string_view coding) {
  return "unsupported content coding " + std::string(coding);
}

std::unique_ptr<ContentDecoder> ContentDecoder::for_codings(
    const std::vector<std::string_view>& values) {
  std::vector<std::string> names;
  for (std::string_view value : values) {
    while (!value.empty()) {
      const std::size_t comma = std::min(value.find(','), value.size());
      std::string_view token = trim_http_space(value.substr(0, comma));
      value.remove_prefix(std::min(comma + 1, value.size()));
      if (!token.empty()) names.push_back(core::text::ascii_lower(token));
    }
  }
  std::unique_ptr<ContentDecoder> decoder(new ContentDecoder());
  if (names.size() > kMaxContentCodings) {
    decoder->refused_ = SendError{FetchErrorKind::other, std::string(kTooManyCodings), false};
    return decoder;
  }
  // The coding applied last is undone first.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& name = *it;
    if (name == "identity") continue;
    if (name == "gzip" || name == "x-gzip") {
      decoder->stages_.push_back(std::make_unique<GzipStage>(name));
    } else if (name == "deflate") {
      decoder->stages_.push_back(std::make_unique<DeflateStage>(name));
    } else if (name == "br") {
      decoder->stages_.push_back(std::make_unique<BrotliStage>(name));
    } else if (name == "zstd") {
      decoder->stages_.push_back(std::make_unique<ZstdStage>(name));
    } else {
      decoder->stages_.clear();
      decoder->refused_ = SendError{FetchErrorKind::other, unsupported_coding_message(name), false};
      return decoder;
    }
  }
  if (decoder->stages_.empty()) return nullptr;
  decoder->scratch_.resize(decoder->stages_.size() - 1);
  return decoder;
}

ContentDecoder::~ContentDecoder() = default;

std::optional<SendError> ContentDecoder::feed(std::string_view in, std::string& out,
                                              std::size_t cap) {
  if (in.empty()) return std::nullopt;
  if (refused_) return refused_;
  return run(0, in, out, cap);
}

std::optional<SendError> ContentDecoder::run(std::size_t k, std::string_view in, std::string& out,
                                             std::size_t cap) {
  Stage& stage = *stages_[k];
  if (k + 1 == stages_.size()) {
    if (auto reason = stage.decode(in, out, cap)) return broken(stage, *reason);
    return std::nullopt;
  }
  // Undone in pieces, so a small body that expands at every stage never
  // holds more than a piece per stage.
  std::string& middle = scratch_[k];
  do {
    middle.clear();
    if (auto reason = stage.decode(in, middle, kPiece)) return broken(stage, *reason);
    if (middle.empty()) break;
    if (auto failure = run(k + 1, middle, out, cap)) return failure;
    if (out.size() >= cap) break;
  } while (middle.size() >= kPiece);
  return std::nullopt;
}

std::optional<SendError> ContentDecoder::finish() {
  for (const auto& stage : stages_) {
    if (!stage->complete()) return broken(*stage, kStreamEndsEarly);
  }
  return std::nullopt;
}

}  // namespace quarnel::fetch
