#include "fetch/content_decoder.h"

#include <gtest/gtest.h>

#include <functional>

#include "testing/compression.h"

namespace quarnel::fetch {
namespace {

using namespace quarnel::testing;

// A page of varied text: it spans several deflate blocks, so a first half
// decodes to a plausible first part of the page.
std::string page_text() {
  std::string page = "<html><body>\n";
  std::uint32_t x = 12345;
  for (int i = 0; i < 6000; ++i) {
    x = x * 1103515245u + 12345u;
    page += "<p>word" + std::to_string((x >> 16) % 5000) + " <a href=\"/p/" +
            std::to_string((x >> 8) % 100000) + ".html\">link</a></p>\n";
  }
  return page + "</body></html>\n";
}

struct Decoded {
  std::string body;
  std::optional<SendError> failure;  // from feed or finish
};

// The body fed in pieces of `piece` bytes (0: at once), then finished.
Decoded decode(const std::vector<std::string_view>& codings, std::string_view body,
               std::size_t piece = 0) {
  Decoded out;
  auto decoder = ContentDecoder::for_codings(codings);
  if (!decoder) {
    out.body = std::string(body);
    return out;
  }
  const std::size_t step = piece == 0 ? std::max<std::size_t>(body.size(), 1) : piece;
  for (std::size_t at = 0; at < body.size() && !out.failure; at += step) {
    out.failure = decoder->feed(body.substr(at, step), out.body);
  }
  if (!out.failure) out.failure = decoder->finish();
  return out;
}

std::string gzip_then_br(std::string_view data) { return brotli_compress(gzip_compress(data)); }

TEST(ContentDecoder, WholeBodiesDecodeWhateverThePieces) {
  const std::string page = page_text();
  const std::string zstd = zstd_compress(page);
  struct Case {
    std::vector<std::string_view> codings;
    std::string encoded;
    std::string expected;
  } cases[] = {
      {{"gzip"}, gzip_compress(page), page},
      {{"x-gzip"}, gzip_compress(page), page},
      {{"GZIP"}, gzip_compress(page), page},
      {{"gzip"}, deflate_compress(page), page},  // a zlib stream sent as gzip
      // Several members are one body (cat a.gz b.gz); what follows the last
      // whole member and opens no other is left aside.
      {{"gzip"}, gzip_compress(page) + gzip_compress("<p>tail</p>"), page + "<p>tail</p>"},
      {{"gzip"}, gzip_compress(page) + gzip_compress("") + gzip_compress(page), page + page},
      {{"gzip"}, gzip_compress(page) + "xx", page},
      {{"gzip"}, gzip_compress(page) + std::string(3, '\0'), page},
      {{"gzip"}, gzip_compress(page) + "\x1f", page},
      {{"gzip"}, gzip_compress(page) + gzip_compress(page) + "\x1f\x8c junk", page + page},
      {{"deflate"}, deflate_compress(page), page},
      {{"deflate"}, raw_deflate_compress(page), page},  // no zlib header
      {{"deflate"}, raw_deflate_compress(page) + "1234", page},
      {{"br"}, brotli_compress(page), page},
      {{"zstd"}, zstd, page},
      {{"zstd"}, zstd + zstd, page + page},
      {{"gzip, br"}, gzip_then_br(page), page},
      {{"gzip", "br"}, gzip_then_br(page), page},
      {{"identity, gzip"}, gzip_compress(page), page},
      {{"gzip"}, "", ""},  // nothing to decode is no stream cut short
      {{"compress"}, "", ""},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{777}}) {
      Decoded d = decode(c.codings, c.encoded, piece);
      const std::string what = std::string(c.codings[0]) + " in pieces of " + std::to_string(piece);
      EXPECT_FALSE(d.failure) << what << ": " << d.failure->message;
      EXPECT_EQ(d.body, c.expected) << what;
    }
  }
  EXPECT_FALSE(ContentDecoder::for_codings({}));
  EXPECT_FALSE(ContentDecoder::for_codings({"identity", " "}));
}

// After a whole member, bytes that open with a member's magic bytes but are
// no gzip (no header, a bad method, a bad check) are bytes after the body:
// left aside with all that follows them, and nothing of what they decoded
// to joins the page, however the coding stacks and the pieces fall.
TEST(ContentDecoder, AMemberAfterAWholeOneThatIsNotGzipIsLeftAside) {
  const std::string page = page_text();
  const std::string tail = "<p>tail</p>" + std::string(5000, 't');
  std::string bad_check = gzip_compress(tail);
  bad_check[bad_check.size() - 6] ^= 0x55;
  const std::string tail_member = gzip_compress("<p>more</p>");
  const std::string gzip = gzip_compress(page);
  const std::string gzip_of_br = gzip_compress(brotli_compress(page));
  struct Case {
    const char* what;
    std::string after;
  } cases[] = {
      {"magic bytes, then a method that is not deflate", std::string("\x1f\x8b\x09\x00", 4)},
      {"magic bytes, then text", "\x1f\x8b not a gzip member at all"},
      {"a member whose check fails", bad_check},
      {"a member whose check fails, then a good one", bad_check + tail_member},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{777}}) {
      const std::string where = std::string(c.what) + " in pieces of " + std::to_string(piece);
      Decoded d = decode({"gzip"}, gzip + c.after, piece);
      EXPECT_FALSE(d.failure) << where << ": " << d.failure->message;
      EXPECT_EQ(d.body, page) << where;
      // A whole member between them is joined; gzip as the outer coding too.
      Decoded joined = decode({"gzip"}, gzip + tail_member + c.after, piece);
      EXPECT_FALSE(joined.failure) << where << ": " << joined.failure->message;
      EXPECT_EQ(joined.body, page + "<p>more</p>") << where;
      Decoded stacked = decode({"br, gzip"}, gzip_of_br + c.after, piece);
      EXPECT_FALSE(stacked.failure) << where << ": " << stacked.failure->message;
      EXPECT_EQ(stacked.body, page) << where;
    }
  }
}

// The heart of it: every coding cut anywhere before its end marker is
// broken, though each piece decoded without complaint.
TEST(ContentDecoder, AStreamEndingBeforeItsEndMarkerIsBroken) {
  const std::string page = page_text();
  const std::string gzip = gzip_compress(page);
  const std::string zlib = deflate_compress(page);
  const std::string raw = raw_deflate_compress(page);
  const std::string br = brotli_compress(page);
  const std::string zstd = zstd_compress(page);
  const std::string twice = page + page;
  struct Case {
    std::string_view coding;
    std::string encoded;
    std::string broken;  // the coding named in the message
    const std::string* whole = nullptr;  // what the whole body decodes to: the page
  } cases[] = {
      {"gzip", gzip.substr(0, gzip.size() / 2), "gzip"},
      {"gzip", gzip.substr(0, gzip.size() - 8), "gzip"},  // the deflate data whole, no trailer
      {"gzip", gzip.substr(0, gzip.size() - 1), "gzip"},
      {"gzip", gzip + gzip.substr(0, gzip.size() / 2), "gzip", &twice},  // a second member cut
      {"gzip", gzip + gzip.substr(0, 2), "gzip"},  // a second member that only began
      {"deflate", zlib.substr(0, zlib.size() / 2), "deflate"},
      {"deflate", zlib.substr(0, zlib.size() - 4), "deflate"},  // no Adler-32
      {"deflate", raw.substr(0, raw.size() / 2), "deflate"},
      {"br", br.substr(0, br.size() / 2), "br"},
      {"br", br.substr(0, br.size() - 1), "br"},
      {"zstd", zstd.substr(0, zstd.size() / 2), "zstd"},
      {"zstd", zstd.substr(0, zstd.size() - 1), "zstd"},
      {"zstd", zstd + zstd.substr(0, zstd.size() / 2), "zstd", &twice},  // a second frame cut
      {"gzip, br", gzip_then_br(page).substr(0, gzip_then_br(page).size() / 2), "br"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{1000}}) {
      Decoded d = decode({c.coding}, c.encoded, piece);
      const std::string what = std::string(c.coding) + " of " + std::to_string(c.encoded.size()) +
                               " bytes in pieces of " + std::to_string(piece);
      ASSERT_TRUE(d.failure) << what;
      EXPECT_EQ(d.failure->message, broken_body_message(c.broken, kStreamEndsEarly)) << what;
      EXPECT_EQ(d.failure->kind, FetchErrorKind::other) << what;
      EXPECT_TRUE(d.failure->retryable) << what;
      // What came is the first part of the page (all of it, when only the
      // trailer is missing).
      EXPECT_TRUE((c.whole ? *c.whole : page).starts_with(d.body)) << what;
    }
  }
  // Half a large page decodes to a good part of it: without the end check
  // it would pass for the page.
  Decoded half = decode({"gzip"}, gzip.substr(0, gzip.size() / 2));
  EXPECT_GT(half.body.size(), page.size() / 4);
}

TEST(ContentDecoder, BytesThatAreNotTheirCodingAreBroken) {
  const std::string page = page_text();
  std::string bad_crc = gzip_compress(page);
  bad_crc[bad_crc.size() - 6] ^= 0x55;
  std::string bad_zstd = zstd_compress(page);
  bad_zstd[0] ^= 0x55;  // no zstd frame
  struct Case {
    std::string_view coding;
    std::string encoded;
    std::string message;
    bool whole_message = true;  // else the message's beginning
  } cases[] = {
      {"gzip", bad_crc, broken_body_message("gzip", "incorrect data check")},
      {"gzip", "plain text, not gzip", broken_body_message("gzip", "incorrect header check")},
      {"deflate", raw_deflate_compress(page) + "12345", broken_body_message("deflate", kDataAfterEnd)},
      {"deflate", gzip_compress(page), broken_body_message("deflate", "invalid block type")},
      {"br", brotli_compress(page) + "x", broken_body_message("br", kDataAfterEnd)},
      // brotli and zstd name their own reasons.
      {"br", "\xff\xff\xff\xff", broken_body_message("br", "invalid data ("), false},
      {"zstd", zstd_compress(page) + "xx", broken_body_message("zstd", ""), false},
      {"zstd", bad_zstd, broken_body_message("zstd", ""), false},
  };
  for (const auto& c : cases) {
    Decoded d = decode({c.coding}, c.encoded);
    ASSERT_TRUE(d.failure) << c.coding << ": " << c.message;
    if (c.whole_message) {
      EXPECT_EQ(d.failure->message, c.message);
    } else {
      EXPECT_TRUE(d.failure->message.starts_with(c.message)) << d.failure->message;
      EXPECT_GT(d.failure->message.size(), c.message.size() + 1) << d.failure->message;
    }
    EXPECT_TRUE(d.failure->retryable) << c.message;
  }
}

TEST(ContentDecoder, UnknownCodingsAndLongListsFailAtTheFirstByte) {
  struct Case {
    std::vector<std::string_view> codings;
    std::string message;
  } cases[] = {
      {{"compress"}, unsupported_coding_message("compress")},
      {{"gzip, sdch"}, unsupported_coding_message("sdch")},
      {{"gzip, gzip, gzip", "gzip, gzip, gzip"}, std::string(kTooManyCodings)},
  };
  for (const auto& c : cases) {
    auto decoder = ContentDecoder::for_codings(c.codings);
    ASSERT_TRUE(decoder) << c.message;
    std::string out;
    EXPECT_FALSE(decoder->feed("", out)) << c.message;
    auto failure = decoder->feed("x", out);
    ASSERT_TRUE(failure) << c.message;
    EXPECT_EQ(failure->message, c.message);
    EXPECT_FALSE(failure->retryable);
  }
  EXPECT_TRUE(ContentDecoder::for_codings({"gzip, gzip, gzip", "gzip, gzip"}));
}

// Output stops at the cap: a small body that inflates to gigabytes never
// gets there, through one coding or several.
TEST(ContentDecoder, OutputStopsAtTheCap) {
  const std::string zeros(8 << 20, '\0');
  struct Case {
    std::vector<std::string_view> codings;
    std::string encoded;
  } cases[] = {
      {{"gzip"}, gzip_compress(zeros)},
      {{"br"}, brotli_compress(zeros)},
      {{"zstd"}, zstd_compress(zeros)},
      {{"gzip, gzip"}, gzip_compress(gzip_compress(zeros))},
  };
  for (const auto& c : cases) {
    auto decoder = ContentDecoder::for_codings(c.codings);
    std::string out;
    EXPECT_FALSE(decoder->feed(c.encoded, out, 100001)) << c.codings[0];
    EXPECT_EQ(out.size(), 100001u) << c.codings[0];
  }
}

}  // namespace
}  // namespace quarnel::fetch
