/*
 * Checks content_hash against fixed digests and against the xxhsum program, with one shared list
 * of inputs for both tests. The fixed digests need no installed tool; the second test compares
 * with whatever xxhsum the machine has.
 */
#include "core/records/content_hash.h"
#include "testing/oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace quarnel::core {
namespace {

struct HashCase {
  std::string text;
  std::string hash;  // as `xxhsum -H2` prints it for the same bytes
};

// The inputs cover UTF-8 bytes above 0x7f, control characters, and a text long enough to reach
// XXH3's separate path for long input.
std::vector<HashCase> cases() {
  return {
      {"Caf\xc3\xa9 item", "63b479e384e8763f87b8d1156159deeb"},
      {"The spade has a forged steel blade.\n\x01", "505cb8f458dfbf43e7795d939673c079"},
      {std::string(100000, 'a'), "819d5302938c790308f809ef04c54838"},
  };
}

TEST(ContentHash, MatchesXxhsumWithHighHalfFirst) {
  // A failure prints the size, which tells the cases apart without dumping 100,000 characters.
  for (const HashCase& c : cases()) EXPECT_EQ(content_hash(c.text), c.hash) << c.text.size();
  EXPECT_EQ(content_hash(""), "");
}

// The same check against the xxhsum on this machine.
TEST(ContentHash, AgreesWithInstalledXxhsum) {
  QUARNEL_NEEDS_ORACLE(::quarnel::testing::program_available("xxhsum"), "xxhsum",
                       ::quarnel::testing::apt_install("xxhash"));
  const auto path = std::filesystem::temp_directory_path() /
                    ("quarnel_hash_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  for (const HashCase& c : cases()) {
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before
    // xxhsum opens the file. Each case overwrites the one before.
    std::ofstream(path, std::ios::binary) << c.text;
    const std::string command = "xxhsum -H2 '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    // xxhsum prints the digest first and the file name after it, so only the first 32 characters
    // count.
    EXPECT_EQ(std::string(line).substr(0, 32), content_hash(c.text));
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quarnel::core
