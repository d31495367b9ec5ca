#include "core/compress/gzip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace quarnel::core::compress {

namespace {

// Inflated bytes pass through a buffer of this size on their way out.
constexpr std::size_t kPiece = 32 * 1024;
// The most output of a member after the first that is held back until the
// member proves whole; past it the member is taken, since holding more would
// cost more memory than the stream is worth.
constexpr std::size_t kHeldMember = 8 * 1024 * 1024;

}  // namespace

bool starts_as_gzip(std::string_view bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::string gzip_cut_message(std::uint64_t max_output) {
  return "unpacked to more than " + std::to_string(max_output) + " bytes; the rest was not read";
}

struct GzipInflater::State {
  z_stream z{};
  bool ready = false;
  bool fed = false;
  bool ended = false;
  std::string next_head;    // the first bytes after a member's end
  bool discarding = false;  // what follows the last member is left aside
  bool following = false;   // the member decoded now follows a whole one
  bool holding = false;     // its output is held back until it ends
  std::string held;         // that output
  std::string taken;        // output of a whole member still to go out
  char buffer[kPiece];

  explicit State(bool zlib_too) {
    // 16: gzip framing only; 32: gzip or zlib, told by the header.
    ready = inflateInit2(&z, MAX_WBITS + (zlib_too ? 32 : 16)) == Z_OK;
  }
  ~State() {
    if (ready) inflateEnd(&z);
  }

  std::string reason(int rc) const {
    if (z.msg != nullptr) return z.msg;
    switch (rc) {
      case Z_NEED_DICT: return "needs a preset dictionary";
      case Z_MEM_ERROR: return "out of memory";
      default: return "invalid data";
    }
  }

  // Output of a whole member that did not fit under the cap yet.
  void drain(std::string& out, std::size_t cap) {
    if (taken.empty() || out.size() >= cap) return;
    const std::size_t n = std::min(taken.size(), cap - out.size());
    out.append(taken, 0, n);
    taken.erase(0, n);
  }

  void take_held(std::string& out, std::size_t cap) {
    holding = false;
    taken += held;
    held.clear();
    drain(out, cap);
  }

  // After a member's trailer: another member, opening with the magic
  // bytes, continues the stream once it decodes whole; anything else is
  // left aside and the stream is whole. True when a member has begun.
  bool begin_next_member(std::string_view& in) {
    if (discarding) {
      in = {};
      return false;
    }
    while (next_head.size() < 2 && !in.empty()) {
      next_head += in.front();
      in.remove_prefix(1);
    }
    if (next_head.size() < 2) return false;  // one byte so far; at the end it is let be
    if (next_head != "\x1f\x8b") {
      discarding = true;
      in = {};
      return false;
    }
    inflateReset(&z);
    ended = false;
    following = true;
    holding = true;
    // Two bytes of a member's header: nothing comes out of them.
    z.next_in = reinterpret_cast<Bytef*>(next_head.data());
    z.avail_in = 2;
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(kPiece);
    (void)inflate(&z, Z_NO_FLUSH);
    next_head.clear();
    return true;
  }

  std::optional<std::string> decode(std::string_view& in, std::string& out, std::size_t cap) {
    if (!ready) return std::string("out of memory");
    fed = fed || !in.empty();
    drain(out, cap);
    if (ended && !begin_next_member(in)) return std::nullopt;
    while (out.size() < cap) {
      std::string& target = holding ? held : out;
      const std::size_t room = holding ? kPiece : std::min(kPiece, cap - out.size());
      const std::size_t offered = std::min<std::size_t>(in.size(), UINT_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      z.avail_in = static_cast<uInt>(offered);
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = static_cast<uInt>(room);
      const int rc = inflate(&z, Z_NO_FLUSH);
      in.remove_prefix(offered - z.avail_in);
      target.append(buffer, room - z.avail_out);
      if (holding && held.size() >= kHeldMember) take_held(out, cap);
      switch (rc) {
        case Z_STREAM_END:
          ended = true;
          if (holding) take_held(out, cap);
          if (!begin_next_member(in)) return std::nullopt;
          continue;
        case Z_OK:
          if (in.empty() && z.avail_out != 0) return std::nullopt;
          continue;
        case Z_BUF_ERROR:  // no progress: the input is used up
          return std::nullopt;
        default:
          if (!following) return reason(rc);
          // A member after a whole one that does not decode is bytes after
          // the stream, left aside like any others, with what it gave.
          held.clear();
          holding = false;
          ended = true;
          discarding = true;
          in = {};
          return std::nullopt;
      }
    }
    return std::nullopt;
  }
};

GzipInflater::GzipInflater(bool zlib_too) : state_(std::make_unique<State>(zlib_too)) {}
GzipInflater::~GzipInflater() = default;

std::optional<std::string> GzipInflater::decode(std::string_view& in, std::string& out, std::size_t cap) {
  return state_->decode(in, out, cap);
}

bool GzipInflater::complete() const { return !state_->fed || state_->ended; }

bool GzipInflater::has_pending_output() const { return !state_->taken.empty(); }

namespace {

enum class Stop { whole, cut, cancelled };

// Inflates `bytes` onto `out` to at most `max_output` bytes; the reason when
// the inflater refuses the bytes, else how it stopped (a stream that ends
// early stops `whole` with the inflater not complete).
std::optional<std::string> inflate_onto(GzipInflater& inflater, std::string_view bytes, std::uint64_t max_output,
                                        const std::function<bool()>& cancelled, std::string& out, Stop& stop) {
  const std::size_t cap =
      static_cast<std::size_t>(std::min<std::uint64_t>(max_output, static_cast<std::size_t>(-1) - 1));
  std::string_view in = bytes;
  // A megabyte at a time, so a cancel is seen within moments.
  constexpr std::size_t kStep = 1024 * 1024;
  stop = Stop::whole;
  for (;;) {
    if (cancelled && cancelled()) {
      stop = Stop::cancelled;
      return std::nullopt;
    }
    const std::size_t before = out.size();
    const std::size_t step_cap = std::min(cap, before + kStep);
    if (auto reason = inflater.decode(in, out, step_cap)) return reason;
    if (out.size() >= cap) break;
    if (out.size() < step_cap) break;  // input used up
  }
  if (out.size() >= cap) {
    // One byte more tells a stream that ends here from one that goes on.
    std::string probe;
    if (auto reason = inflater.decode(in, probe, 1)) return reason;
    if (!probe.empty()) stop = Stop::cut;
  }
  return std::nullopt;
}

}  // namespace

Result<Gunzipped, std::string> gunzip(std::string_view bytes, std::uint64_t max_output,
                                      const std::function<bool()>& cancelled) {
  GzipInflater inflater;
  Gunzipped out;
  Stop stop = Stop::whole;
  if (auto reason = inflate_onto(inflater, bytes, max_output, cancelled, out.bytes, stop)) return fail(std::move(*reason));
  if (stop == Stop::cancelled) return fail(std::string(kGzipCancelled));
  if (stop == Stop::cut) {
    out.cut = true;
    return out;
  }
  if (!inflater.complete()) return fail(std::string(kGzipEndsEarly));
  return out;
}

GunzippedStart gunzip_start(std::string_view bytes, std::uint64_t max_output) {
  GzipInflater inflater;
  GunzippedStart out;
  Stop stop = Stop::whole;
  if (auto reason = inflate_onto(inflater, bytes, max_output, {}, out.bytes, stop)) {
    out.stopped = std::move(*reason);
  } else if (stop == Stop::cut) {
    out.stopped = gzip_cut_message(max_output);
  } else if (!inflater.complete()) {
    out.stopped = std::string(kGzipEndsEarly);
  }
  return out;
}

}  // namespace quarnel::core::compress
