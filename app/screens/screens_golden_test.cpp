// Golden pictures of the history, URL list, snippet preview, compare,
// visualisation (both views) and plug-ins screens on the demo backend, in
// English and the accented pseudo-locale, drawn by the program's own
// screenshot mode. `make update-goldens` rewrites them after a deliberate
// change of the look.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/shot/golden_test_support.h"

namespace {

struct ScreenShot {
  const char* name;
  const char* steps;  // staging before the picture
};

// The layout settles in about 150 worker cycles; the waits leave room for a loaded machine.
constexpr ScreenShot kShots[] = {
    {"history", "screen=history;wait=600"},
    {"list",
     "screen=list;click=900,400;type=https://outdoor.example/;key=Return;type=outdoor.example/"
     "x;wait=300"},
    {"serp", "screen=serp;wait=800"},
    {"compare", "screen=compare;wait=600;compare=4,0;wait=800"},
    {"visualise-links", "screen=visualise;wait=6000"},
    {"visualise-dirs", "vmode=dirs;screen=visualise;wait=6000"},
    {"plugins", "screen=plugins;wait=400"},
};

void PrintTo(const ScreenShot& shot, std::ostream* out) {
  *out << shot.name;
}

class ScreenGolden : public ::testing::TestWithParam<std::pair<ScreenShot, const char*>> {};

TEST_P(ScreenGolden, MatchesItsPicture) {
  const auto [shot_of, lang] = GetParam();
  quarnel::app::shot::expect_golden_picture(QUARNEL_BINARY, QUARNEL_GOLDENS_DIR,
                                            std::string(shot_of.name) + "-light-" + lang, lang,
                                            std::string("theme=light;") + shot_of.steps);
}

std::vector<std::pair<ScreenShot, const char*>> all_shots() {
  std::vector<std::pair<ScreenShot, const char*>> out;
  for (const ScreenShot& s : kShots) {
    out.emplace_back(s, "en");
    out.emplace_back(s, "xx");
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(ScreensAndLanguages, ScreenGolden, ::testing::ValuesIn(all_shots()),
                         [](const auto& info) {
                           std::string name =
                               std::string(info.param.first.name) + "_" + info.param.second;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
