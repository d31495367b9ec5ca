#include "store/whole_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "store/codec.h"

namespace quarnel::store {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Text that compresses about as a page record does: words from a small
// vocabulary in a varied order.
std::vector<std::uint8_t> text_like(std::size_t size, unsigned seed) {
  static constexpr std::string_view kWords[] = {"page", "<a href=\"/p/", "title", "\",\"", "0123", "link ",
                                                "description", "{\"url\":", "canonical", "\n"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += kWords[random() % std::size(kWords)];
  text.resize(size);
  return bytes(text);
}

std::span<const std::uint8_t> stream_of(const std::vector<std::uint8_t>& blob) {
  return std::span<const std::uint8_t>(blob).subspan(1);
}

TEST(WholeDeflate, RoundTripsWithThePrefixByte) {
  for (const auto& input : {std::vector<std::uint8_t>{}, bytes("a"), text_like(30000, 1)}) {
    const auto blob = deflate_whole(input, 7);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->front(), 7);
    const auto back = inflate_whole(stream_of(*blob), kMaxInflatedBytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<std::uint8_t>(back->begin(), back->end()), input);
  }
}

// The stream carries no length: an output far beyond the first guess (a
// thousand to one) grows the buffer, and a small one after it gets its own
// size, not the buffer's.
TEST(WholeDeflate, InflatesBeyondItsFirstGuess) {
  const std::vector<std::uint8_t> zeros(8 << 20, 0);
  const auto text = text_like(3 << 20, 2);
  const auto small = bytes("small");
  for (const auto* input : {&zeros, &small, &text, &zeros, &small}) {
    const auto blob = *deflate_whole(*input, 1);
    const auto back = inflate_whole(stream_of(blob), kMaxInflatedBytes);
    ASSERT_TRUE(back) << input->size();
    EXPECT_EQ(back->size(), input->size());
    EXPECT_TRUE(std::equal(back->begin(), back->end(), input->begin()));
  }
}

// zlib, asked why, tells these apart; the whole-buffer inflate must only
// never pass a cut stream off as complete.
TEST(WholeDeflate, RefusesEveryCutOfAStream) {
  const auto input = text_like(20000, 3);
  const auto blob = *deflate_whole(input, 1);
  const auto stream = stream_of(blob);
  for (std::size_t length = 0; length < stream.size(); ++length) {
    EXPECT_FALSE(inflate_whole(stream.first(length), kMaxInflatedBytes)) << length << " of " << stream.size();
  }
  // Bytes after the final block are not part of the stream.
  auto trailing = blob;
  trailing.insert(trailing.end(), {0x00, 0xff, 0x12});
  const auto back = inflate_whole(stream_of(trailing), kMaxInflatedBytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::equal(back->begin(), back->end(), input.begin(), input.end()));
}

// Level 1 written by libdeflate is read by zlib (the format readers of the
// file rely on).
TEST(WholeDeflate, ZlibReadsWhatItWrites) {
  const auto input = text_like(100000, 4);
  const auto blob = *deflate_whole(input, 1);
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  std::vector<std::uint8_t> out(input.size() + 1);
  z.next_in = const_cast<Bytef*>(blob.data() + 1);
  z.avail_in = static_cast<uInt>(blob.size() - 1);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_EQ(out, input);
}

}  // namespace
}  // namespace quarnel::store
