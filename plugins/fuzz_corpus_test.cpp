// The fuzz targets' corpora, replayed: every stored input (seeds and any
// input that once failed) must run through its target without failing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// Both fuzz sources define the same entry point, so each is renamed while it is included;
// otherwise the two definitions would clash in this one test program.
#define LLVMFuzzerTestOneInput rhai_fuzz_one
#include "plugins/rhai_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput manifest_fuzz_one
#define check manifest_check
#include "plugins/manifest_fuzz.cpp"
#undef check
#undef LLVMFuzzerTestOneInput

namespace {

using Target = int (*)(const std::uint8_t*, std::size_t);

// Feeds each entry of the corpus to the target and returns how many ran; binary mode keeps the
// bytes as they were stored.
std::size_t replay(const char* corpus, Target target) {
  const std::filesystem::path dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "plugins/testdata" / corpus;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    SCOPED_TRACE(entry.path().filename().string());
    target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  return count;
}

// A count of 0 fails, so an empty corpus cannot pass unnoticed.
TEST(FuzzCorpus, EveryInputRunsThrough) {
  EXPECT_GT(replay("rhai_corpus", rhai_fuzz_one), 0u);
  EXPECT_GT(replay("manifest_corpus", manifest_fuzz_one), 0u);
}

}  // namespace
