// Golden pictures of the empty shell in both themes and in English and the
// accented pseudo-locale: pinned fonts, scale 1, a steady caret and the demo
// backend's fixed clock make every run draw the same pixels. `make
// update-goldens` rewrites them after a deliberate change of the look.
#include <gtest/gtest.h>

#include <string>

#include "app/shot/golden_test_support.h"

namespace {

class ShellGolden : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ShellGolden, MatchesItsPicture) {
  const auto [theme, lang] = GetParam();
  quarnel::app::shot::expect_golden_picture(QUARNEL_BINARY, QUARNEL_GOLDENS_DIR,
                                            std::string("shell-") + theme + "-" + lang, lang,
                                            std::string("theme=") + theme + ";wait=200");
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ShellGolden,
                         ::testing::Values(std::pair{"light", "en"}, std::pair{"dark", "en"},
                                           std::pair{"light", "xx"}, std::pair{"dark", "xx"}),
                         [](const auto& info) {
                           return std::string(info.param.first) + "_" + info.param.second;
                         });

}  // namespace
