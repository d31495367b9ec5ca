#include "core/compress/gzip_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/compression.h"

namespace quarnel::core::compress {
namespace {

using quarnel::testing::deflate_compress;
using quarnel::testing::gzip_compress;

// The member rule, for every reader of gzip alike: what is joined, what is
// left aside and what is a stream cut short.
TEST(Gunzip, TheMemberRule) {
  const std::string a = gzip_compress("first ");
  const std::string b = gzip_compress("second");
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;  // none: refused with `error`
    std::string error;
  } cases[] = {
      {"one member", a, "first ", ""},
      {"two members", a + b, "first second", ""},
      {"bytes after the last member", a + "trailing", "first ", ""},
      {"a tail that opens like a member", a + "\x1f\x8b" + "not gzip at all", "first ", ""},
      // The magic bytes begin a member, which must then end.
      {"a tail of the magic alone", a + "\x1f\x8b", std::nullopt, std::string(kGzipEndsEarly)},
      {"a second member cut short", a + b.substr(0, b.size() - 6), std::nullopt, std::string(kGzipEndsEarly)},
      {"a first member cut short", a.substr(0, a.size() - 6), std::nullopt, std::string(kGzipEndsEarly)},
      {"the header only", a.substr(0, 10), std::nullopt, std::string(kGzipEndsEarly)},
      {"zlib is not gzip", deflate_compress("x"), std::nullopt, "incorrect header check"},
  };
  for (const auto& c : cases) {
    auto read = gunzip(c.bytes, 1 << 20);
    ASSERT_EQ(read.ok(), c.text.has_value()) << c.name << ": " << (read ? "" : read.error());
    if (read) {
      EXPECT_EQ(read->bytes, *c.text) << c.name;
      EXPECT_FALSE(read->cut) << c.name;
    } else {
      EXPECT_EQ(read.error(), c.error) << c.name;
    }
  }
}

// The cap is the caller's; stopping there is a cut, never a whole result,
// and a stream that ends exactly at the cap is whole.
TEST(Gunzip, TheCapCutsAndSaysSo) {
  const std::string text(100000, 'x');
  const std::string packed = gzip_compress(text) + gzip_compress("tail");
  const struct {
    std::uint64_t cap;
    std::size_t size;
    bool cut;
  } cases[] = {
      {1000, 1000, true},
      {100003, 100003, true},  // inside the second member
      {100004, 100004, false},
      {1 << 20, 100004, false},
      {0, 0, true},
  };
  for (const auto& c : cases) {
    auto read = gunzip(packed, c.cap);
    ASSERT_TRUE(read) << c.cap << ": " << read.error();
    EXPECT_EQ(read->bytes.size(), c.size) << c.cap;
    EXPECT_EQ(read->cut, c.cut) << c.cap;
  }
  EXPECT_EQ(gzip_cut_message(1000), "unpacked to more than 1000 bytes; the rest was not read");
}

// The start of a stream, for a reader that takes a document's first part:
// what came before the stop, and why it stopped; a whole stream has no stop.
TEST(Gunzip, TheStartOfAStreamIsWhatCameBeforeItsStop) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i * 7919) + ",";
  const std::string packed = gzip_compress(text);
  const struct {
    const char* what;
    std::string bytes;
    std::uint64_t cap;
    std::optional<std::string> stopped;
    bool whole;
  } cases[] = {
      {"whole", packed, text.size(), std::nullopt, true},
      {"cut", packed.substr(0, packed.size() / 2), text.size(), std::string(kGzipEndsEarly), false},
      {"past the cap", packed, 1000, gzip_cut_message(1000), false},
  };
  for (const auto& c : cases) {
    const GunzippedStart start = gunzip_start(c.bytes, c.cap);
    EXPECT_EQ(start.stopped, c.stopped) << c.what;
    EXPECT_EQ(text.substr(0, start.bytes.size()), start.bytes) << c.what;
    EXPECT_EQ(start.bytes.size() == text.size(), c.whole) << c.what;
    EXPECT_GT(start.bytes.size(), 0u) << c.what;
  }
}

TEST(Gunzip, ACancelStopsTheReading) {
  const std::string packed = gzip_compress(std::string(8 << 20, 'x'));
  int asked = 0;
  auto read = gunzip(packed, std::uint64_t{1} << 30, [&] { return ++asked > 2; });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), kGzipCancelled);
  EXPECT_EQ(asked, 3);
}

TEST(Gunzip, GzipIsToldByItsBytes) {
  EXPECT_TRUE(starts_as_gzip(gzip_compress("")));
  for (const std::string& other : {std::string("plain"), std::string("\x1f\x8b"), deflate_compress("x"), std::string()}) {
    EXPECT_FALSE(starts_as_gzip(other)) << other;
  }
}

// The page decoder's stream form takes a zlib stream labelled gzip; a file
// reader does not.
TEST(GzipInflater, AZlibStreamWhereTheCallerTakesOne) {
  const std::string packed = deflate_compress("zlib body");
  GzipInflater lenient(true);
  std::string_view in = packed;
  std::string out;
  EXPECT_EQ(lenient.decode(in, out), std::nullopt);
  EXPECT_EQ(out, "zlib body");
  EXPECT_TRUE(lenient.complete());
  GzipInflater strict;
  in = packed;
  out.clear();
  EXPECT_TRUE(strict.decode(in, out).has_value());
}

}  // namespace
}  // namespace quarnel::core::compress
