#include "mirror/part_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

std::string bytes_of(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * 131 % 251);
  return out;
}

std::uint64_t hash_of(std::string_view bytes) {
  PartHash hash;
  hash.add(bytes);
  return hash.value();
}

// However the writes cut the bytes, around a block's edges too, the hash
// is the one of the bytes read back from the file's start.
TEST(PartHash, WritesInAnyPiecesHashAsTheFileReadFromItsStart) {
  const std::string whole = bytes_of(3 * kPartHashBlock + 5);
  testing::TempDir dir;
  const auto path = dir.path() / "f.part";
  std::ofstream(path, std::ios::binary) << whole;
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto read = hash_open_file(fd, whole.size());
  const auto shorter = hash_open_file(fd, kPartHashBlock + 1);
  EXPECT_FALSE(hash_open_file(fd, whole.size() + 1)) << "the file holds fewer bytes";
  ::close(fd);
  ASSERT_TRUE(read && shorter);
  EXPECT_EQ(read->size(), whole.size());
  EXPECT_EQ(read->value(), hash_of(whole));
  EXPECT_EQ(shorter->value(), hash_of(std::string_view(whole).substr(0, kPartHashBlock + 1)));
  for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, kPartHashBlock - 1, kPartHashBlock,
                                  kPartHashBlock + 1, 2 * kPartHashBlock + 3}) {
    SCOPED_TRACE(piece);
    PartHash hash;
    for (std::size_t at = 0; at < whole.size(); at += piece) hash.add(std::string_view(whole).substr(at, piece));
    EXPECT_EQ(hash.value(), read->value());
    // Going on from a hash read back is going on from the bytes written.
    PartHash continued = *shorter;
    continued.add(std::string_view(whole).substr(kPartHashBlock + 1));
    EXPECT_EQ(continued.value(), read->value());
  }
}

// One byte changed anywhere, the first above all, or bytes added or taken
// away, and the hash is another.
TEST(PartHash, AnyChangeOfTheBytesTellsAnotherHash) {
  const std::string whole = bytes_of(2 * kPartHashBlock + 100);
  const std::uint64_t original = hash_of(whole);
  for (const std::size_t at : {std::size_t{0}, kPartHashBlock - 1, kPartHashBlock, whole.size() - 1}) {
    std::string changed = whole;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_NE(hash_of(changed), original) << at;
  }
  EXPECT_NE(hash_of(whole + std::string(1, '\0')), original);
  EXPECT_NE(hash_of(std::string_view(whole).substr(0, whole.size() - 1)), original);
  EXPECT_NE(hash_of(std::string(kPartHashBlock, '\0')), hash_of(std::string(2 * kPartHashBlock, '\0')));
}

}  // namespace
}  // namespace quarnel::mirror
