// The fuzz target's corpus, replayed: each stored input (found crashes and
// the seed scripts) must run through the target without failing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugins/rhai_fuzz.cpp"

namespace {

TEST(RhaiFuzzCorpus, EveryInputRunsThrough) {
  const std::filesystem::path dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "plugins/testdata/rhai_corpus";
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    SCOPED_TRACE(entry.path().filename().string());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
