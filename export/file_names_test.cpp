/*
 * Checks both name functions against literal results: a table of labels for sanitize_file_name,
 * and direct calls with differing kept marks for replace_unsafe_name_chars.
 */
#include "export/file_names.h"

#include <gtest/gtest.h>

namespace quarnel::exporting {
namespace {

TEST(FileNames, LabelsBecomeFileNamesAsTheyRead) {
  struct Case {
    const char* label;
    const char* name;
  };
  // "../.." turns wholly into underscores, which are then all stripped, so an empty name is a
  // valid result.
  const Case cases[] = {
      {"HTTP status", "HTTP_status"},
      {"Images without alt (with source pages)", "Images_without_alt_with_source_pages"},
      {"Link graph (every link)", "Link_graph_every_link"},
      {"Internal-internal.html", "Internal-internal_html"},
      {"Screenshots", "Screenshots"},
      {"Überschrift: größe", "Überschrift_größe"},
      {"見出し/タイトル", "見出し_タイトル"},
      {"__a  __ b__", "a_b"},
      {"../..", ""},
      {"-x-", "-x-"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.label), c.name) << c.label;
}

TEST(FileNames, OnlyTheChosenMarksSurviveTheMapping) {
  EXPECT_EQ(replace_unsafe_name_chars("a.b-c_d e/f", "-."), "a.b-c_d_e_f");
  // With no marks kept, "." and "-" are replaced too, while "_" reads the same because it is
  // replaced by itself.
  EXPECT_EQ(replace_unsafe_name_chars("a.b-c_d e/f", ""), "a_b_c_d_e_f");
  EXPECT_EQ(replace_unsafe_name_chars("caf\xc3\xa9 \xe2\x85\xa2", "-"), "caf\xc3\xa9_\xe2\x85\xa2");  // é and Ⅲ stay
  EXPECT_EQ(replace_unsafe_name_chars("a\xffz", "-"), "a_z");  // a byte that is not UTF-8
}

}  // namespace
}  // namespace quarnel::exporting
