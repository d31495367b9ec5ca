/*
 * Pins which revision an initialize request is answered with and which features each revision
 * switches on, checking the free functions directly without a session.
 */
#include "mcp/server/protocol_revision.h"

#include <gtest/gtest.h>

namespace quarnel::mcp {
namespace {

TEST(ProtocolRevision, InitializeTakesTheRequestedRevisionWhenKnown) {
  struct Case {
    std::string_view requested;
    std::string_view answered;
  };
  const Case cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"},
      {"2025-06-18", "2025-06-18"}, {"2025-11-25", "2025-11-25"},
      // Not served, or not opened with initialize: the newest that is.
      {"2024-10-07", "2025-11-25"}, {"2026-07-28", "2025-11-25"},
      {"2099-01-01", "2025-11-25"}, {"", "2025-11-25"}, {"2025-06-18 ", "2025-11-25"},
  };
  // Names are matched exactly, so "2025-06-18 " with its trailing space counts as unknown and gets
  // 2025-11-25. Streaming the requested string names the failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(revision_name(negotiate_initialize(c.requested)), c.answered) << c.requested;
  }
}

TEST(ProtocolRevision, FeaturesFollowTheRevision) {
  // Batches hold for 2025-03-26 alone, so a plain "from this revision on" comparison would fail
  // one of these three checks.
  EXPECT_FALSE(allows_batches(Revision::v2024_11_05));
  EXPECT_TRUE(allows_batches(Revision::v2025_03_26));
  EXPECT_FALSE(allows_batches(Revision::v2025_06_18));
  EXPECT_FALSE(has_version_header(Revision::v2025_03_26));
  EXPECT_TRUE(has_version_header(Revision::v2025_06_18));
  EXPECT_TRUE(answers_ping(Revision::v2025_11_25));
  EXPECT_FALSE(answers_ping(Revision::v2026_07_28));
  EXPECT_FALSE(has_listen(Revision::v2025_11_25));
  EXPECT_TRUE(has_listen(Revision::v2026_07_28));
  EXPECT_FALSE(opens_with_initialize(Revision::v2026_07_28));
}

}  // namespace
}  // namespace quarnel::mcp
