// Translation lookups, which run for every text of every frame: building the
// store as start-up does, then `translate` over every English key, beside
// the same look-ups through QTranslator::translate over a .qm file that
// lrelease makes from the English table, in one run.
// Last line: "i18n: <figures>, ratio <x> vs QTranslator", x being our
// look-ups per second over QTranslator's (target: at least 1).
#include <QString>
#include <QTranslator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/i18n/embedded_tables.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "export/cell_text.h"
#include "testing/bench_peer.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The least seconds of `passes` runs of `work`.
template <class Work>
double best_seconds(int passes, Work&& work) {
  double best = 1e300;
  for (int i = 0; i < passes; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// The English table as a Qt Linguist source, one context, the key as source text.
std::string english_ts(const quarnel::app::KeyTable& english) {
  std::string ts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"en\">\n"
                   "<context>\n<name>quarnel</name>\n";
  for (const auto& [key, text] : english) {
    ts += "<message><source>";
    quarnel::exporting::append_escaped_xml(ts, key);
    ts += "</source><translation>";
    quarnel::exporting::append_escaped_xml(ts, text);
    ts += "</translation></message>\n";
  }
  return ts + "</context>\n</TS>\n";
}

}  // namespace

int main() {
  namespace app = quarnel::app;
  constexpr int kPasses = 7;
  constexpr int kRounds = 40;

  // Building the store: every embedded table parsed into its map.
  const double build = best_seconds(kPasses, [] {
    std::size_t entries = 0;
    for (const auto& table : app::kEmbeddedTables) entries += app::parse_translation_table(table.table).size();
    if (entries == 0) std::abort();
  });

  const app::KeyTable& english = *app::register_translations().find("en");
  std::vector<std::string> keys;
  for (const auto& [key, text] : english) keys.emplace_back(key);
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
  const double lookups = static_cast<double>(keys.size()) * kRounds;

  app::set_current_locale("en");
  std::size_t sink = 0;
  const double ours = best_seconds(kPasses, [&] {
    for (int r = 0; r < kRounds; ++r) {
      for (const std::string& key : keys) sink += app::translate(key).view().size();
    }
  });

  quarnel::testing::TempDir dir("quarnel-i18n-bench");
  dir.write("en.ts", english_ts(english));
  auto made = quarnel::testing::run_program(
      {QUARNEL_LRELEASE, "-silent", (dir / "en.ts").string(), "-qm", (dir / "en.qm").string()});
  if (!made || made->exit_code != 0) {
    quarnel::testing::peer_unavailable("i18n", "lrelease failed: " + (made ? made->output : made.error()));
  }
  QTranslator translator;
  if (!translator.load(QString::fromStdString((dir / "en.qm").string()))) {
    quarnel::testing::peer_unavailable("i18n", "QTranslator cannot load the .qm file");
  }
  if (translator.translate("quarnel", "menu.file.title") != QString::fromUtf8(english.at("menu.file.title"))) {
    quarnel::testing::peer_unavailable("i18n", "QTranslator answers another text");
  }
  const double qt = best_seconds(kPasses, [&] {
    for (int r = 0; r < kRounds; ++r) {
      for (const std::string& key : keys) sink += translator.translate("quarnel", key.c_str()).size();
    }
  });
  if (sink == 0) std::abort();

  const double ours_rate = lookups / ours;
  const double qt_rate = lookups / qt;
  std::printf("store of %zu tables built in %.2f ms; %zu keys x %d rounds\n", app::kEmbeddedTables.size(),
              build * 1e3, keys.size(), kRounds);
  std::printf("i18n: %.0f lookups/s (QTranslator %.0f lookups/s), store built in %.2f ms, ratio %.2f vs QTranslator\n",
              ours_rate, qt_rate, build * 1e3, quarnel::testing::measured_ratio("i18n", "QTranslator", ours_rate, qt_rate));
  return 0;
}
