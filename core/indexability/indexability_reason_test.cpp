/*
 * Reads each text with parse_indexability_reason and indexability_reason_text and compares both
 * results, then spot-checks the two table lookups.
 */
#include "core/indexability/indexability_reason.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

TEST(IndexabilityReason, ParsesLabelsIgnoringCaseAndPadding) {
  struct Case {
    const char* text;
    // The number is the enum's value, which is also the row in the label table; empty means that
    // no label matches, as for "Redirect", which lacks the final "s".
    std::optional<int> code;
    const char* shown;
  };
  // The list type is spelled out because a bare braced list of braced rows gives the loop no type
  // to deduce.
  for (const Case& c : std::initializer_list<Case>{
           {"Disallowed in robots.txt", 0, "Disallowed in robots.txt"},
           {"DISALLOWED IN Robots.TXT", 0, "Disallowed in robots.txt"},
           {"   5XX ERROR", 4, "5xx error"},
           {"\xC2\xA0noindex\n", 5, "noindex"},
           {"Canonical points elsewhere", 6, "Canonical points elsewhere"},
           {"Unreachable", 1, "Unreachable"},
           {"redirects", 2, "Redirects"},
           {"4xx Error", 3, "4xx error"},
           {"Redirect", std::nullopt, "Redirect"},
           {"Non-Indexable", std::nullopt, "Non-Indexable"},
           {" not a reason ", std::nullopt, " not a reason "},
           {"", std::nullopt, ""},
       }) {
    auto reason = parse_indexability_reason(c.text);
    EXPECT_EQ(reason.has_value(), c.code.has_value()) << c.text;
    // Reads the codes only if both exist, so a mismatch fails above without touching an empty
    // optional.
    if (reason && c.code) {
      EXPECT_EQ(static_cast<int>(*reason), *c.code) << c.text;
    }
    EXPECT_EQ(indexability_reason_text(c.text), c.shown) << c.text;
  }
  // The last and first rows of the table, which a shift in its order would break.
  EXPECT_EQ(indexability_reason_translation_key(IndexabilityReason::canonical_elsewhere),
            "crawl.indexability_reason.canonical_elsewhere");
  EXPECT_EQ(indexability_reason_label(IndexabilityReason::blocked_robots),
            "Disallowed in robots.txt");
}

}  // namespace
}  // namespace quarnel::core
