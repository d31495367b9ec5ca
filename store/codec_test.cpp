#include "store/codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "store/test_support.h"
#include "testing/oracle.h"

namespace quarnel::store {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Raw DEFLATE by another encoder setting (stored blocks at level 0, level 9).
std::vector<std::uint8_t> foreign_blob(std::string_view text, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, text.size()) + 1);
  out[0] = 1;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data() + 1;
  z.avail_out = static_cast<uInt>(out.size() - 1);
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(1 + z.total_out);
  deflateEnd(&z);
  return out;
}

std::string error_of(const std::vector<std::uint8_t>& blob) {
  auto r = decode_blob(blob);
  return r.ok() ? "<decoded>" : r.error().to_string();
}

TEST(Codec, RoundTripsAnyBytes) {
  std::mt19937 random(7);
  std::vector<std::vector<std::uint8_t>> inputs = {{}, bytes("a"), bytes(std::string(100000, 'x'))};
  std::vector<std::uint8_t> noise(300000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  inputs.push_back(noise);
  for (const auto& input : inputs) {
    auto blob = encode_blob(input);
    ASSERT_TRUE(blob.ok());
    ASSERT_FALSE(blob->empty());
    EXPECT_EQ((*blob)[0], 1);
    auto back = decode_blob(*blob);
    ASSERT_TRUE(back.ok()) << back.error().to_string();
    EXPECT_EQ(*back, input);
  }
  // The empty input is the tag and an empty final block.
  auto empty = encode_blob(std::string_view());
  EXPECT_EQ(*empty, (std::vector<std::uint8_t>{1, 0x03, 0x00}));
}

TEST(Codec, ReadsOtherEncodersAndIgnoresTrailingBytes) {
  const std::string text = "<html>" + std::string(5000, 'q') + "</html>";
  for (int level : {0, 9}) {
    auto back = decode_blob(foreign_blob(text, level));
    ASSERT_TRUE(back.ok()) << level;
    EXPECT_EQ(*back, bytes(text));
  }
  auto blob = *encode_blob(text);
  blob.push_back(0xff);
  blob.push_back(0x00);
  EXPECT_EQ(*decode_blob(blob), bytes(text));
}

// The thread's decompressor is reused: nothing of one blob (its trailing
// bytes, a failure halfway) may reach the next.
TEST(Codec, EachBlobDecodesOnItsOwn) {
  const std::string text = "first " + std::string(3000, 'a');
  auto trailing = *encode_blob(text);
  trailing.insert(trailing.end(), {0x12, 0x34, 0x56});
  const auto other = *encode_blob(std::string_view("second"));
  const auto whole = *encode_blob(std::string(20000, 'z') + "tail 0123456789");
  const std::vector<std::uint8_t> half(whole.begin(), whole.begin() + whole.size() / 2);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(*decode_blob(trailing), bytes(text));
    EXPECT_EQ(*decode_blob(other), bytes("second"));
    EXPECT_EQ(error_of({1}), "storage: incomplete deflate stream");
    EXPECT_EQ(error_of(half), "storage: incomplete deflate stream");
    EXPECT_EQ(*decode_blob(other), bytes("second"));
    EXPECT_EQ(error_of({1, 0xff, 0xff, 0xff, 0xff}), "storage: corrupt deflate stream");
    EXPECT_EQ(*decode_blob(whole), bytes(std::string(20000, 'z') + "tail 0123456789"));
  }
}

TEST(Codec, Errors) {
  const auto valid = *encode_blob(std::string(20000, 'z') + "tail with some variety 0123456789");
  std::vector<std::uint8_t> half(valid.begin(), valid.begin() + valid.size() / 2);
  EXPECT_EQ(error_of({}), "storage: unknown blob codec");
  EXPECT_EQ(error_of({0, 3, 0}), "storage: unknown blob codec");
  EXPECT_EQ(error_of({2, 3, 0}), "storage: unknown blob codec");
  EXPECT_EQ(error_of({1}), "storage: incomplete deflate stream");
  EXPECT_EQ(error_of(half), "storage: incomplete deflate stream");
  EXPECT_EQ(error_of({1, 0xff, 0xff, 0xff, 0xff}), "storage: corrupt deflate stream");
}

// A small stream that inflates past the cap (zeros compress a thousand to
// one) fails alone, through the fast inflater and through zlib, and the
// thread's next blob reads as ever; a value at the cap reads.
TEST(Codec, AValueInflatingPastTheCapFails) {
  {
    const auto fits = *encode_blob(std::vector<std::uint8_t>(kMaxInflatedBytes, 0));
    EXPECT_LT(fits.size(), kMaxInflatedBytes / 500);
    auto read = decode_blob(fits);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(read->size(), kMaxInflatedBytes);
  }
  const auto bomb = *encode_blob(std::vector<std::uint8_t>(kMaxInflatedBytes + 1, 0));
  EXPECT_EQ(error_of(bomb), "storage: stored value inflates past 64 MiB");
  auto transient = decode_blob_transient(bomb);
  ASSERT_FALSE(transient);
  EXPECT_EQ(transient.error().to_string(), "storage: stored value inflates past 64 MiB");
  EXPECT_EQ(*decode_blob(*encode_blob(std::string_view("after"))), bytes("after"));
}

// What zlib alone makes of a blob's stream: the bytes, or the error text.
std::string zlib_reading(std::span<const std::uint8_t> stream) {
  z_stream z{};
  inflateInit2(&z, -15);
  // No raw stream inflates to more than 1032 times its size.
  std::vector<std::uint8_t> out(stream.size() * 1100 + 64);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (rc == Z_STREAM_END) return std::string(out.begin(), out.end());
  return rc == Z_BUF_ERROR && z.avail_in == 0 ? "storage: incomplete deflate stream"
                                               : "storage: corrupt deflate stream";
}

std::string reading(const std::vector<std::uint8_t>& blob) {
  auto r = decode_blob(blob);
  return r.ok() ? std::string(r->begin(), r->end()) : r.error().to_string();
}

// The fast inflater cannot tell a cut stream from a corrupt one: every cut
// and every damaged byte of a written blob reads as zlib reads it, the
// error's text included, and the transient form gives the same bytes.
TEST(Codec, DamagedBlobsReadAsZlibReadsThem) {
  std::mt19937 random(11);
  std::string text;
  while (text.size() < 6000) text += "{\"url\":\"https://example.com/p/" + std::to_string(random() % 500) + "\"},";
  const auto blob = *encode_blob(text);
  for (std::size_t length = 1; length < blob.size(); ++length) {
    const std::vector<std::uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_EQ(reading(cut), "storage: incomplete deflate stream") << length;
  }
  int errors = 0;
  for (std::size_t at = 1; at < blob.size(); ++at) {
    for (std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
      auto damaged = blob;
      damaged[at] ^= flip;
      const std::string expected = zlib_reading(std::span<const std::uint8_t>(damaged).subspan(1));
      ASSERT_EQ(reading(damaged), expected) << "byte " << at << " flipped by " << int(flip);
      auto transient = decode_blob_transient(damaged);
      ASSERT_EQ(transient.ok() ? std::string(transient->begin(), transient->end()) : transient.error().to_string(),
                expected);
      errors += expected.starts_with("storage: ");
    }
  }
  EXPECT_GT(errors, 100);  // the damage mostly shows
}

// A blob written here is read by Python's zlib as raw DEFLATE after the tag.
TEST(Codec, PythonZlibInflatesOurBlobs) {
  QUARNEL_NEEDS_ORACLE(::quarnel::testing::program_available("python3"), "python3",
                       ::quarnel::testing::apt_install("python3"));
  testing::TempDir dir;
  const std::string text = "{\"url\":\"https://example.com/\",\"depth\":0}" + std::string(3000, 'w');
  const auto blob = *encode_blob(text);
  const auto blob_path = dir / "blob.bin";
  const auto out_path = dir / "out.txt";
  {
    std::ofstream out(blob_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  }
  const std::string command =
      "python3 -c \"import sys, zlib; b = open(sys.argv[1], 'rb').read(); assert b[0] == 1; "
      "open(sys.argv[2], 'wb').write(zlib.decompress(b[1:], -15))\" '" +
      blob_path.string() + "' '" + out_path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out_path, std::ios::binary);
  std::string decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(decoded, text);
}

}  // namespace
}  // namespace quarnel::store
