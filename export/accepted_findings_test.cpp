/*
 * Runs the catalogue check on an empty list and on a mixed one, comparing whole records.
 */
#include "export/accepted_findings.h"

#include <gtest/gtest.h>

namespace quarnel::exporting {
namespace {

// Note, time and count are fixed, so records differ only in rule and URL.
store::AcceptedFinding accepted(std::string rule, std::optional<std::string> url = std::nullopt) {
  return store::AcceptedFinding{std::move(rule), std::move(url), "note", 1700000000, 3};
}

TEST(RetainKnownFindings, KeepsCatalogueFindingsInOrder) {
  std::vector<store::AcceptedFinding> records;
  retain_known_findings(records);
  EXPECT_TRUE(records.empty());

  // Six records go in and three stay. The last one repeats the first rule without a URL, which
  // shows that equal rules are not merged.
  records = {accepted("page_titles.missing", "https://a.test/"),
             accepted("internal.html"),          // a plain filter
             accepted("Page_Titles.Missing"),    // letter case differs
             accepted("retired.rule"),           // not in the catalogue
             accepted("page_titles.duplicate"),
             accepted("page_titles.missing")};
  retain_known_findings(records);
  EXPECT_EQ(records, (std::vector<store::AcceptedFinding>{accepted("page_titles.missing", "https://a.test/"),
                                                          accepted("page_titles.duplicate"),
                                                          accepted("page_titles.missing")}));
}

}  // namespace
}  // namespace quarnel::exporting
