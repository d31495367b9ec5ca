// Golden pictures of the AI pages screen on the demo data: the cards table
// with a card's properties, a card's proposals, and the tests tab with a
// scenario's answer, in English and the accented pseudo-locale.
#include <gtest/gtest.h>

#include "app/shot/golden_shot.h"

namespace {

struct View {
  const char* name;
  const char* script;
};

constexpr View kViews[] = {
    {"cards", "screen=ai_pages;wait=400;ai=select:0;wait=300"},
    {"card-proposals", "screen=ai_pages;wait=400;ai=select:1;wait=200;ai=dock:1;wait=300"},
    {"tests", "screen=ai_pages;wait=300;ai=tests;wait=400;ai=dock:1;wait=300"},
};

class AiPagesGolden : public ::testing::TestWithParam<std::pair<View, const char*>> {};

TEST_P(AiPagesGolden, MatchesItsPicture) {
  const auto [view, lang] = GetParam();
  quarnel::app::test::expect_golden(std::string("ai-pages-") + view.name + "-" + lang, lang,
                                    std::string("theme=light;") + view.script);
}

INSTANTIATE_TEST_SUITE_P(ViewsAndLanguages, AiPagesGolden,
                         ::testing::Values(std::pair{kViews[0], "en"}, std::pair{kViews[0], "xx"},
                                           std::pair{kViews[1], "en"}, std::pair{kViews[1], "xx"},
                                           std::pair{kViews[2], "en"}, std::pair{kViews[2], "xx"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.first.name) + "_" + info.param.second;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
