#include "store/link_figures.h"

#include <gtest/gtest.h>

#include <functional>

#include "store/crawl_file.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

using testing::raw_open;
using testing::TempDir;

// Which figures a name stands for, by the marker and the state: only a
// finished analysis makes them known; a file without a marker is taken as
// its state says.
TEST(LinkFigures, TheAnalysisMarkerAndTheStateDecide) {
  const struct {
    std::optional<std::string> marker;
    CrawlState state;
    bool done;
  } cases[] = {
      {"done", CrawlState::finished, true},   {"pending", CrawlState::finished, false},
      {"pending", CrawlState::running, false}, {"Done", CrawlState::finished, false},
      {"", CrawlState::idle, false},           {std::nullopt, CrawlState::finished, true},
      {std::nullopt, CrawlState::idle, true},  {std::nullopt, CrawlState::running, false},
      {std::nullopt, CrawlState::paused, false}, {std::nullopt, CrawlState::analysing, false},
      {std::nullopt, CrawlState::failed, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analysis_done_of(c.marker, c.state), c.done) << c.marker.value_or("<none>") << " " << state_text(c.state);
  }
  const struct {
    LinkFigures figures;
    std::vector<std::string_view> known;
  } sets[] = {
      {LinkFigures::all, {"inlinks", "unique_inlinks", "outlinks", "external_outlinks", "link_score"}},
      {LinkFigures::stored, {"outlinks", "external_outlinks"}},
      {LinkFigures::outlinks, {"outlinks"}},
      {LinkFigures::none, {}},
  };
  for (const auto& s : sets) {
    std::vector<std::string_view> known;
    for (LinkFigure figure : kLinkFigures) {
      if (has_figure(s.figures, figure)) known.push_back(link_figure_name(figure));
      EXPECT_EQ(link_figure_named(link_figure_name(figure)), figure);
    }
    EXPECT_EQ(known, s.known);
    EXPECT_TRUE(has_figure_named(s.figures, "crawl_depth")) << "no link figure";
  }
  EXPECT_EQ(link_figure_named("Inlinks"), std::nullopt);
}

// A crawl file through its runs: a run or an analysis that starts makes the
// figures pending, a stop leaves them so, and only a finished analysis
// makes them known, also for the file opened again. An older file (no
// marker, outlinks not counted) is read by its state.
TEST(LinkFigures, ACrawlFileKnowsItsFiguresOnlyAfterItsAnalysis) {
  TempDir dir;
  const auto path = dir / "f.quarnel";
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {"https://example.com/"};
  auto created = CrawlFile::create(path, config);
  ASSERT_TRUE(created.ok()) << created.error().to_string();
  std::shared_ptr<CrawlFile> file = *created;
  auto state = [&](CrawlState s) { return [&file, s] { ASSERT_TRUE(file->write_state_meta(s).ok()); }; };
  auto analysed = [&] { ASSERT_TRUE(file->set_analysis_done().ok()); };
  auto reopen = [&] {
    ASSERT_TRUE(file->close().ok());
    auto opened = CrawlFile::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    file = *opened;
  };
  auto older = [&] {
    ASSERT_TRUE(file->close().ok());
    {
      auto db = raw_open(path);
      ASSERT_TRUE(db->exec("DELETE FROM meta WHERE key IN ('analysis', 'outlinks_counted')").ok());
    }
    auto opened = CrawlFile::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    file = *opened;
  };
  auto external_not_counted = [&] {
    ASSERT_TRUE(file->close().ok());
    {
      auto db = raw_open(path);
      ASSERT_TRUE(db->exec("DELETE FROM meta WHERE key='external_outlinks_counted'").ok());
    }
    auto opened = CrawlFile::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    file = *opened;
    ASSERT_TRUE(file->write_state_meta(CrawlState::running).ok());
  };
  const struct {
    const char* step;
    std::function<void()> act;
    LinkFigures figures;
  } steps[] = {
      {"created", [] {}, LinkFigures::all},
      {"running", state(CrawlState::running), LinkFigures::stored},
      {"paused", state(CrawlState::paused), LinkFigures::stored},
      {"stopped", state(CrawlState::finished), LinkFigures::stored},
      {"stopped, reopened", reopen, LinkFigures::stored},
      {"analysing", state(CrawlState::analysing), LinkFigures::stored},
      {"analysis failed", state(CrawlState::failed), LinkFigures::stored},
      {"analysing again", state(CrawlState::analysing), LinkFigures::stored},
      {"analysed", analysed, LinkFigures::all},
      {"finished", state(CrawlState::finished), LinkFigures::all},
      {"finished, reopened", reopen, LinkFigures::all},
      {"resumed", state(CrawlState::running), LinkFigures::stored},
      // A file written before external outlinks were counted as pages were
      // stored: its outlinks alone.
      {"external not counted, running", external_not_counted, LinkFigures::outlinks},
      {"external not counted, analysed", analysed, LinkFigures::all},
      {"external not counted, resumed", state(CrawlState::running), LinkFigures::outlinks},
      {"older file, running", older, LinkFigures::none},
      {"older file, finished", state(CrawlState::finished), LinkFigures::all},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    auto figures = file->link_figures();
    ASSERT_TRUE(figures.ok()) << figures.error().to_string();
    EXPECT_EQ(*figures, s.figures);
  }
  ASSERT_TRUE(file->close().ok());
}

}  // namespace
}  // namespace quarnel::store
