// The engine's steps one by one: pacing arithmetic, HTTP dates, the state
// file's reading rules and snapshots, link queueing, local copies and the
// convert-links pass.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <boost/asio/io_context.hpp>

#include "core/async/blocking_pool.h"
#include "core/fs/injected_failures.h"
#include "mirror/engine_test_support.h"
#include "mirror/run_state.h"
#include "testing/fixture_server.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using quarnel::testing::TempDir;
using testing::read_file;
using testing::RecordingSink;
using namespace std::chrono_literals;

// A run state over `dir` that is never run: for calling steps directly.
struct Steps {
  // Overwrites directory_prefix with the temp dir and supplies one seed when a test names none.
  // The engine has to be in place before the run is, because the run is built over *engine. A
  // failure in building the options, the transport or the folder surfaces at value() or the
  // dereference, not as a test expectation.
  explicit Steps(MirrorOptions o, const std::filesystem::path& dir) {
    o.directory_prefix = dir;
    if (o.urls.empty()) o.urls = {"http://h.test/a/"};
    engine.emplace(std::move(new_mirror_engine(o).value()));
    auto transport = fetch::HttpTransport::create(ctx.get_executor(), {});
    run.emplace(*engine, sink, std::make_shared<CancelSignal>(), pool, ctx.get_executor(),
                std::move(*transport), core::fs::ConfinedFolder::create(dir).value());
  }
  // Lists the queue front to back as "url@depth", so one comparison checks order, spelling and
  // depth together; a link found on a depth 1 page shows as "...@2".
  std::vector<std::string> queued() {
    std::vector<std::string> out;
    for (const Item& i : run->state.queue) out.push_back(i.url + "@" + std::to_string(i.depth));
    return out;
  }
  // Members are destroyed in reverse order, so the run goes first, before the engine, sink, pool
  // and io_context it was built with. Keep `run` last and `ctx` first. Nothing calls ctx.run(), so
  // work posted to it would not execute.
  boost::asio::io_context ctx;
  core::async::BlockingPool pool{1};
  RecordingSink sink;
  std::optional<MirrorEngine> engine;
  std::optional<RunState> run;
};

// Flags of 0 make an ordinary link; kLinkRequisite marks something the page needs to display,
// which follows other depth and nofollow rules. An unparsable URL fails at value().
QueueLink link(std::string_view url, std::uint8_t flags = 0) {
  return QueueLink{core::Url::parse(url).value(), flags};
}

TEST(RequestPacer, SlotsAreWaitApartAcrossDownloads) {
  const auto t0 = SteadyClock::now();
  RequestPacer pacer(2.0, false, 1);
  // With a wait of 2 s, the first slot is the moment asked for and later ones follow the previous
  // slot, not the time of the call: asking again at t0 gives t0+2, and asking at t0+1 gives t0+4,
  // because t0+2 is already taken.
  EXPECT_EQ(pacer.reserve(t0), t0);
  EXPECT_EQ(pacer.reserve(t0), t0 + 2s);
  EXPECT_EQ(pacer.reserve(t0 + 1s), t0 + 4s);
  EXPECT_EQ(pacer.reserve(t0 + 10s), t0 + 10s);  // after a pause: at once
  // A zero wait stays zero even with the random flag on, so both calls get t0.
  RequestPacer none(0.0, true, 1);
  EXPECT_EQ(none.reserve(t0), t0);
  EXPECT_EQ(none.reserve(t0), t0);
  // Random pacing scales the 1 s wait to at least half and less than one and a half times. Since
  // the calls in the loop ask at t0, the difference between two results is exactly one drawn gap,
  // which has to lie in [500 ms, 1500 ms).
  RequestPacer random(1.0, true, 12345);
  auto previous = random.reserve(t0);
  for (int i = 0; i < 200; ++i) {
    const auto next = random.reserve(t0);
    EXPECT_GE(next - previous, 500ms);
    EXPECT_LT(next - previous, 1500ms);
    previous = next;
  }
}

TEST(RateLimiter, SlotsOfBytesWithAQuarterSecondCarriedOver) {
  const auto t0 = SteadyClock::now();
  RateLimiter limiter(1000);
  // At 1000 bytes a second a 500-byte chunk takes up 500 ms. The first passes at once, the next
  // two start at 500 ms and 1000 ms, and the limiter is then booked until t0+1500 ms.
  EXPECT_EQ(limiter.reserve(500, t0), t0);
  EXPECT_EQ(limiter.reserve(500, t0), t0 + 500ms);
  EXPECT_EQ(limiter.reserve(500, t0), t0 + 1000ms);
  // Idle for seconds: the next chunk passes, the one after waits 0.25 s.
  const auto later = t0 + 10s;
  // The returned time may lie before `later`, hence LE and not EQ. Idle time earns at most 250 ms
  // of credit: the 500 ms chunk counts from later-250 ms, so the following one starts at later+250
  // ms and not at `later`. Without that cap, a long pause would let a large burst through.
  EXPECT_LE(limiter.reserve(500, later), later);
  EXPECT_EQ(limiter.reserve(500, later), later + 250ms);
  // A rate of 0 means no limit, so even a chunk of 1 MiB is let through at the time asked.
  RateLimiter off(0);
  EXPECT_EQ(off.reserve(1 << 20, t0), t0);
}

TEST(ReadStateText, TheReadingRules) {
  const std::string entry = R"({"url":"http://h.test/","path":"index.html","kind":"html"})";
  // `read` says whether the text is accepted as a state at all. Version 1 with its fields present
  // is needed; unknown extra fields are tolerated, while a repeated known field or text after the
  // closing brace rejects the whole file. The fields may also come as a plain array in their fixed
  // order. The last "pdf" case shows that leaving out an entry does not relax the duplicate check
  // on the fields after it.
  struct Case {
    std::string text;
    bool read;
  } cases[] = {
      {R"({"version":1,"finished":true,"seeds":[],"files":[],"redirects":{},"queue":[],"seen":[]})", true},
      {R"({"version":2,"finished":true,"seeds":[],"files":[],"redirects":{},"queue":[],"seen":[]})", false},
      {R"({"version":1,"seeds":[],"files":[],"redirects":{},"queue":[],"seen":[]})", false},
      {R"({"version":1,"finished":false,"seeds":[],"files":[)" + entry +
           R"(],"redirects":{},"queue":[{"url":"u","depth":1,"requisite":false,"extra":[1]}],"seen":[],"new":0})",
       true},
      {R"({"version":1,"version":1,"finished":true,"seeds":[],"files":[],"redirects":{},"queue":[],"seen":[]})",
       false},
      // A file entry of a kind this version does not know is left out alone.
      {R"({"version":1,"finished":true,"seeds":[],"files":[{"url":"u","path":"p","kind":"pdf"}],"redirects":{},"queue":[],"seen":[]})",
       true},
      {R"({"version":1,"finished":true,"seeds":[],"files":[{"url":"u","path":"p","kind":"pdf"}],"redirects":{},"queue":[],"seen":[],"seen":[]})",
       false},
      {R"([1,true,[],[],{},[],[]])", true},
      {R"({"version":1,"finished":true,"seeds":[],"files":[],"redirects":{},"queue":[],"seen":[]} x)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_state_text(c.text).has_value(), c.read) << c.text;
}

// The saver's incremental text equals the whole record's compact form.
TEST(StateSaver, WritesWhatTheRecordWriterWrites) {
  TempDir dir;
  Steps s(MirrorOptions::defaults(), dir.path());
  EngineState& st = s.run->state;
  // The entry carries an outgoing link with its flag and an ETag containing quotes, so the
  // comparison also covers nested lists and JSON escaping.
  FileEntry e{"http://h.test/a/", "a/index.html", FileKind::html, "text/html", "utf-8", "\"t\"", std::nullopt,
              5, 5, false, {{"http://h.test/b", 1}}, false};
  StateSaver saver({"http://h.test/a/"});
  st.put_file(e);
  st.push_back(Item{"http://h.test/q1", 1, false, "http://h.test/a/", false, false, std::nullopt});
  st.insert_seen("http://h.test/q1");
  // The first delta carries what has been put into the state so far; the saver keeps it, and the
  // second delta has to bring just the changes since.
  saver.apply(take_state_delta(*s.run, false));
  // Incremental from here on.
  st.push_back(Item{"http://h.test/q2", 1, true, std::nullopt, false, false, std::nullopt});
  st.insert_seen("http://h.test/q2");
  // Moves q1 from the queue to the downloads in flight. The expected record still lists q1 at the
  // head of the queue, before q2: a download that has not finished is saved as queued, so a run
  // stopped now would fetch it again.
  st.in_flight.emplace(1, st.pop_front());
  st.put_redirect("http://h.test/r", "http://h.test/a/");
  // Putting the same URL again replaces its entry. The saver must drop the text it holds for size
  // 5, since the expected record has one file, with size 7.
  e.size = 7;
  st.put_file(e);
  saver.apply(take_state_delta(*s.run, false));

  // Built by hand from the final situation, without the saver, so that a change missed by either
  // delta shows up as a difference in the text.
  State expected;
  expected.seeds = {"http://h.test/a/"};
  expected.files = {e};
  expected.redirects = {{"http://h.test/r", "http://h.test/a/"}};
  expected.queue = {
      Item{"http://h.test/q1", 1, false, "http://h.test/a/", false, false, std::nullopt},
      Item{"http://h.test/q2", 1, true, std::nullopt, false, false, std::nullopt}};
  expected.seen = {"http://h.test/q1", "http://h.test/q2"};
  EXPECT_EQ(saver.text(), state_json(expected));
}

TEST(LoadMirrorState, FinishedKeepsFilesUnfinishedKeepsTheQueue) {
  TempDir dir;
  // Of the three recorded files just this one exists. "gone.html" is dropped because it is not on
  // disk, and "../outside" because it leads out of the output folder, which leaves files.size() at
  // 1.
  dir.write("a/index.html", "<p>");
  const std::string files =
      R"([{"url":"http://h.test/a/","path":"a/index.html","kind":"html"},)"
      R"({"url":"http://h.test/gone","path":"gone.html","kind":"html"},)"
      R"({"url":"http://h.test/up","path":"../outside","kind":"other"}])";
  const std::string queue = R"([{"url":"http://h.test/q","depth":2,"requisite":false}])";
  for (bool finished : {true, false}) {
    dir.write(".quarnel-mirror.json", std::string(R"({"version":1,"finished":)") +
                                          (finished ? "true" : "false") +
                                          R"(,"seeds":[],"files":)" + files +
                                          R"(,"redirects":{"http://h.test/r":"http://h.test/a/"},"queue":)" +
                                          queue + R"(,"seen":["http://h.test/q"]})");
    MirrorOptions o = MirrorOptions::defaults();
    // The seed is given twice on purpose: it must be queued once, at depth 0.
    o.urls = {"http://h.test/a/", "http://h.test/a/"};
    Steps s(o, dir.path());
    load_mirror_state(*s.run);
    EXPECT_EQ(s.run->state.files.size(), 1u);
    EXPECT_EQ(s.run->state.redirects.size(), 1u);
    // Loading also claims the path for the URL it was recorded under, so that another URL mapping
    // to the same name does not overwrite the file.
    EXPECT_EQ(local_path_owner(s.run->state.paths, "a/index.html"), "http://h.test/a/");
    // After a finished run the saved queue and seen list are not carried over, and the crawl
    // starts again from the seeds. After an unfinished one the saved queue comes first with its
    // depths kept, and the seed follows because the saved seen list does not hold it.
    if (finished) {
      EXPECT_EQ(s.queued(), std::vector<std::string>{"http://h.test/a/@0"});
    } else {
      EXPECT_EQ(s.queued(), (std::vector<std::string>{"http://h.test/q@2", "http://h.test/a/@0"}));
    }
  }
}

TEST(UpdateMirrorQueue, DepthRequisitesNofollowAndRefusals) {
  TempDir dir;
  MirrorOptions o = MirrorOptions::defaults();
  o.recursive = true;
  o.page_requisites = true;
  o.level = 5;
  Steps s(o, dir.path());
  const auto page = core::Url::parse("http://h.test/a/page").value();
  // The parent sits exactly at the level limit of 5. A requisite takes its parent's depth and
  // still fits, while an ordinary link would be at depth 6.
  Item parent{"http://h.test/a/page", 5, false, std::nullopt, false, false};
  update_mirror_queue(*s.run, parent, page,
                      {link("http://h.test/a/img.png", kLinkRequisite), link("http://h.test/a/next"),
                       link("http://other.test/x"), link("http://other.test/x"),
                       link("http://other.test/x", kLinkRequisite)},
                      false);
  EXPECT_EQ(s.queued(), std::vector<std::string>{"http://h.test/a/img.png@5"});
  // The links at depth 6 are dropped before the filter; the requisite is not.
  EXPECT_EQ(s.run->state.files_skipped, 1u);
  // Back at depth 1, links are queued at depth 2. The two spellings of "next" differ in their
  // fragment alone and count as one URL; the first spelling is the one queued. The off-site link
  // now reaches the filter and is counted, but the off-site requisite was already refused in the
  // first call and is not counted again, which makes 2.
  parent.depth = 1;
  update_mirror_queue(*s.run, parent, page,
                      {link("http://h.test/a/next#one"), link("http://h.test/a/next#two"),
                       link("http://other.test/x"), link("http://other.test/x"),
                       link("http://other.test/x", kLinkRequisite)},
                      false);
  EXPECT_EQ(s.queued(), (std::vector<std::string>{"http://h.test/a/img.png@5", "http://h.test/a/next#one@2"}));
  EXPECT_EQ(s.run->state.files_skipped, 2u);  // once as a link, once as a requisite
  EXPECT_EQ(s.sink.of<event::Skipped>().size(), 2u);
  // nofollow keeps requisites and drops links while robots is on.
  update_mirror_queue(*s.run, parent, page,
                      {link("http://h.test/a/style.css", kLinkRequisite), link("http://h.test/a/third")},
                      true);
  // Links are queued in the order given, so had "third" been accepted it would be the last element
  // here instead of the style sheet.
  EXPECT_EQ(s.queued().back(), "http://h.test/a/style.css@1");
}

TEST(UpdateMirrorQueue, DefaultDepthLimitIsFiveUnlessMirroring) {
  TempDir dir;
  // Each row gives mirror, level, and whether links from pages at depth 4 and at depth 5 are
  // queued. With no level set the limit is 5, so a child at depth 5 passes and one at depth 6 does
  // not; mirroring or an explicit level of 0 lifts the limit.
  for (auto [mirror, level, depth4_queues, depth5_queues] :
       {std::tuple{false, std::optional<std::uint32_t>{}, true, false},
        std::tuple{true, std::optional<std::uint32_t>{}, true, true},
        std::tuple{false, std::optional<std::uint32_t>{0}, true, true}}) {
    MirrorOptions o = MirrorOptions::defaults();
    o.recursive = true;
    o.mirror = mirror;
    o.level = level;
    Steps s(o, dir.path());
    const auto page = core::Url::parse("http://h.test/a/p").value();
    // The two calls use different links, x and y. With the same URL the second would be dropped as
    // already seen and the depth rule would go untested.
    update_mirror_queue(*s.run, Item{"p", 4, false, {}, false, false, std::nullopt}, page,
                        {link("http://h.test/a/x")}, false);
    update_mirror_queue(*s.run, Item{"p", 5, false, {}, false, false, std::nullopt}, page,
                        {link("http://h.test/a/y")}, false);
    EXPECT_EQ(s.run->state.queue.size(), (depth4_queues ? 1u : 0u) + (depth5_queues ? 1u : 0u)) << mirror;
  }
}

TEST(FindLocalCopy, RecordedRedirectedFoundOrNone) {
  TempDir dir;
  MirrorOptions o = MirrorOptions::defaults();
  // With this option /page is looked for as page.html, and without host folders the paths start
  // directly in the temp dir.
  o.adjust_extension = true;
  o.no_host_directories = true;
  Steps s(o, dir.path());
  EngineState& st = s.run->state;
  const auto url = [](std::string_view u) { return core::Url::parse(u).value(); };
  const auto entry = [](std::string u, std::string path, std::uint64_t size) {
    FileEntry e{std::move(u), std::move(path), FileKind::html};
    e.size = size;
    return e;
  };
  dir.write("kept.html", "k");
  dir.write("page.html", "p");
  dir.write("owned.html", "o");
  // The record of /deleted points to gone.html, which does not exist. The file here must not be
  // picked up in its place: a URL whose recorded file is gone counts as having no copy, so the
  // answer is none.
  dir.write("deleted", "at the computed path");
  dir.write("changed.html", "cut short");
  dir.write("d/index.html", "the index");
  st.put_file(entry("http://h.test/k", "kept.html", 1));
  st.put_file(entry("http://h.test/deleted", "gone.html", 1));
  // The record says 100 bytes but the file holds 9. The copy is therefore reported as found,
  // without its entry, because the record no longer describes what is on disk.
  st.put_file(entry("http://h.test/changed", "changed.html", 100));
  st.put_file(entry("http://h.test/d/", "d/index.html", 9));
  // r1 leads to k over two redirects, so the look-up has to follow the whole chain. c1 and c2
  // point at each other, and the look-up has to end with none instead of going round forever.
  st.put_redirect("http://h.test/r1", "http://h.test/r2");
  st.put_redirect("http://h.test/r2", "http://h.test/k");
  st.put_redirect("http://h.test/c1", "http://h.test/c2");
  st.put_redirect("http://h.test/c2", "http://h.test/c1");
  // owned.html exists, but its name belongs to another URL, so it must not be served as the copy
  // of /owned.
  register_local_path(st.paths, "owned.html", "http://h.test/someone-else");
  register_local_path(st.paths, "d/index.html", "http://h.test/d/");
  using K = LocalCopy::Kind;
  struct Case {
    std::string url;
    K kind;
    std::string path;
    std::string entry_url;  // of the recorded copy
  } cases[] = {
      {"http://h.test/k", K::recorded, "kept.html", "http://h.test/k"},
      {"http://h.test/r1", K::recorded, "kept.html", "http://h.test/k"},
      {"http://h.test/deleted", K::none, "", ""},
      {"http://h.test/changed", K::found, "changed.html", ""},
      {"http://h.test/page", K::found, "page.html", ""},
      {"http://h.test/owned", K::none, "", ""},
      {"http://h.test/c1", K::none, "", ""},
      // The folder's record serves its directory index, under the index's own key.
      {"http://h.test/d/index.html", K::recorded, "d/index.html", "http://h.test/d/index.html"},
  };
  for (const Case& c : cases) {
    LocalCopy copy = find_local_copy(*s.run, url(c.url));
    EXPECT_EQ(copy.kind, c.kind) << c.url;
    EXPECT_EQ(copy.path, c.path) << c.url;
    EXPECT_EQ(copy.entry ? copy.entry->url : "", c.entry_url) << c.url;
  }
}

// Documents are handed over as pointers to const entries, so a test has to finish setting size and
// converted before it calls this.
FilePtr shared(FileEntry entry) { return std::make_shared<const FileEntry>(std::move(entry)); }

TEST(ConvertDocuments, RewritesThroughABackupAndKeepsTheTime) {
  TempDir dir;
  const auto folder = core::fs::ConfinedFolder::open(dir.path()).value();
  const std::string downloaded = R"(<a href="http://h.test/img.png">i</a><a href="/out">o</a>)";
  dir.write("index.html", downloaded);
  dir.write("plain.html", "<p>no links</p>");
  // The explicit length of 6 is needed because the text contains zero bytes; a plain literal would
  // stop after "<". The byte order mark makes it UTF-16, and the document must not appear among
  // the converted ones.
  dir.write("utf16.html", std::string("\xFF\xFE<\0a\0", 6));
  dir.write("img.png", "png");
  // A time two days back makes it visible if the rewrite leaves the current time on the file.
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(dir / "index.html", old_time);
  ConvertInput in;
  in.backup_converted = true;
  // Takes the size from the file itself, so the record matches the disk and the document counts as
  // unchanged since its download.
  const auto document = [&dir](std::string url, std::string path) {
    FileEntry e{std::move(url), path, FileKind::html};
    e.size = read_file(dir / path).size();
    return shared(std::move(e));
  };
  dir.write("edited.html", R"(<a href="/out">edited since it was downloaded</a>)");
  FileEntry edited{"http://h.test/edited", "edited.html", FileKind::html};
  edited.size = 3;
  in.documents = {document("http://h.test/", "index.html"), document("http://h.test/plain", "plain.html"),
                  document("http://h.test/u", "utf16.html"), shared(edited)};
  in.targets.local_paths = {{"http://h.test/", "index.html"}, {"http://h.test/img.png", "img.png"}};
  ConvertResult converted = convert_documents(folder, in);
  ASSERT_EQ(converted.converted.size(), 1u);
  EXPECT_EQ(converted.converted[0].url, "http://h.test/");
  EXPECT_EQ(read_file(dir / "index.html"), R"(<a href="img.png">i</a><a href="http://h.test/out">o</a>)");
  EXPECT_EQ(converted.converted[0].size, read_file(dir / "index.html").size());
  EXPECT_EQ(read_file(dir / "index.html.orig"), downloaded);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "index.html"), old_time);
  EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts/convert-0.undo.tmp"));  // renamed into place
  // A document no longer of its recorded size is not read as downloaded.
  EXPECT_EQ(read_file(dir / "edited.html"), R"(<a href="/out">edited since it was downloaded</a>)");
  // The downloaded text waits in the batch's undo log until the state records the document as converted.
  EXPECT_EQ(converted.undo, ".quarnel-parts/convert-0.undo");
  // A record is the path length, a space, the text length and a newline, then path and text with
  // nothing between them. This one starts with "10 57", for the 10 characters of "index.html" and
  // the 57 bytes downloaded.
  EXPECT_EQ(read_file(dir / ".quarnel-parts/convert-0.undo"),
            "10 " + std::to_string(downloaded.size()) + "\nindex.html" + downloaded);
  // Removed by hand, as this pass leaves its log in place. Otherwise the final check that no log
  // exists would find this one.
  std::filesystem::remove(dir / ".quarnel-parts/convert-0.undo");
  // A later pass rewrites from the backup, which stays as downloaded, and needs no undo copy.
  FileEntry done{"http://h.test/", "index.html", FileKind::html};
  done.converted = true;
  in.documents = {shared(done)};
  // "/out" has a local copy by now. The rewritten page holds the absolute URL and the backup still
  // holds "/out"; working from the backup gives the same result as a first conversion with the new
  // targets.
  in.targets.local_paths.emplace("http://h.test/out", "out.html");
  ConvertResult again = convert_documents(folder, in);
  ASSERT_EQ(again.converted.size(), 1u);
  EXPECT_FALSE(again.undo);
  EXPECT_EQ(read_file(dir / "index.html"), R"(<a href="img.png">i</a><a href="out.html">o</a>)");
  EXPECT_EQ(read_file(dir / "index.html.orig"), downloaded);
  // Without the backup a converted document is left alone.
  in.backup_converted = false;
  std::filesystem::remove(dir / "index.html.orig");
  EXPECT_TRUE(convert_documents(folder, in).converted.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts/convert-0.undo"));
}

// Each document is replaced whole through the batch's temporary, whose
// file the next document's text then reuses: a shorter text leaves nothing
// of the longer one behind it, and a file another name also holds (a hard
// link) keeps what it held.
TEST(ConvertDocuments, EachDocumentIsReplacedWholeAndLinkedFilesKeepTheirText) {
  TempDir dir;
  const auto folder = core::fs::ConfinedFolder::open(dir.path()).value();
  const std::string long_text = R"(<a href="http://h.test/b">b</a>)" + std::string(500, 'x');
  const std::string short_text = R"(<a href="http://h.test/a">a</a>)";
  dir.write("a.html", long_text);
  dir.write("b.html", short_text);
  dir.write("c.html", long_text);
  // Gives the old contents of b.html a second name. Writing into the file in place would change
  // kept-b.html too, while swapping in a new file leaves it alone.
  std::filesystem::create_hard_link(dir / "b.html", dir / "kept-b.html");
  ConvertInput in;
  // The order long, short, long matters: b's text of 22 characters goes into a file that held more
  // than 500, so a missing truncation would leave a tail of x characters in b.html.
  for (const char* name : {"a", "b", "c"}) {
    FileEntry e{std::string("http://h.test/") + name, std::string(name) + ".html", FileKind::html};
    e.size = read_file(dir / e.path).size();
    in.documents.push_back(shared(std::move(e)));
    in.targets.local_paths.emplace(std::string("http://h.test/") + name, std::string(name) + ".html");
  }
  ASSERT_EQ(convert_documents(folder, in).converted.size(), 3u);
  EXPECT_EQ(read_file(dir / "a.html"), R"(<a href="b.html">b</a>)" + std::string(500, 'x'));
  EXPECT_EQ(read_file(dir / "b.html"), R"(<a href="a.html">a</a>)");
  EXPECT_EQ(read_file(dir / "c.html"), R"(<a href="b.html">b</a>)" + std::string(500, 'x'));
  EXPECT_EQ(read_file(dir / "kept-b.html"), short_text);
  EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts/convert-0.undo.tmp"));
}

// Where two names cannot trade places in one step (the system or the file
// system says EINVAL, ENOSYS or EOPNOTSUPP), every document is still
// converted, through a rename, and its backup still holds it as
// downloaded; any other failure of the exchange leaves the documents as
// they were, and one that ends the run (no room left) stops the batch and
// says so.
TEST(ConvertDocuments, AFileSystemThatCannotExchangeNamesConvertsThroughARename) {
  // The first three errors mean that exchanging names is unsupported, and the rename takes over.
  // EPERM leaves the documents unconverted without ending the run, whereas ENOSPC also sets
  // output_failure.
  struct Case {
    int error;
    std::size_t converted;
    bool ends_the_run;
  } cases[] = {{EINVAL, 3, false}, {ENOSYS, 3, false}, {EOPNOTSUPP, 3, false}, {EPERM, 0, false},
               {ENOSPC, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    TempDir dir;
    const auto folder = core::fs::ConfinedFolder::open(dir.path()).value();
    ConvertInput in;
    in.backup_converted = true;
    for (const char* name : {"a", "b", "c"}) {
      const std::string path = std::string(name) + ".html";
      // a and b link to c, and c links to a, so each document has one link to rewrite and none is
      // passed over as having nothing to change.
      const std::string text = std::string(R"(<a href="http://h.test/)") + (*name == 'c' ? "a" : "c") + R"(">x</a>)";
      dir.write(path, text);
      FileEntry e{std::string("http://h.test/") + name, path, FileKind::html};
      e.size = text.size();
      in.documents.push_back(shared(std::move(e)));
      in.targets.local_paths.emplace(std::string("http://h.test/") + name, path);
    }
    // Set up after the files are written and in scope until the end of this turn, so the next case
    // starts with its own error.
    core::fs::InjectedFsFailure cannot(core::fs::FsCall::exchange, c.error);
    const ConvertResult result = convert_documents(folder, in);
    EXPECT_EQ(result.converted.size(), c.converted);
    EXPECT_EQ(result.output_failure.has_value(), c.ends_the_run);
    const bool converted = c.converted > 0;
    EXPECT_EQ(read_file(dir / "a.html"), converted ? R"(<a href="c.html">x</a>)" : R"(<a href="http://h.test/c">x</a>)");
    EXPECT_EQ(read_file(dir / "c.html"), converted ? R"(<a href="a.html">x</a>)" : R"(<a href="http://h.test/a">x</a>)");
    if (converted) {
      EXPECT_EQ(read_file(dir / "b.html.orig"), R"(<a href="http://h.test/c">x</a>)");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts/convert-0.undo.tmp"));
  }
}

// One record of an undo log: the document's path and its text as downloaded.
std::string undo_record(std::string_view path, std::string_view text) {
  // The lengths come first so that the text may contain anything, newlines included, and a record
  // cut short can be told from a whole one. For example, path "a" and text "xy" give "1 2", a
  // newline and "axy".
  return std::to_string(path.size()) + " " + std::to_string(text.size()) + "\n" + std::string(path) + std::string(text);
}

TEST(RestoreFromUndoLogs, PutsBackWholeTextsOfUnconvertedDocumentsOnly) {
  TempDir dir;
  const auto folder = core::fs::ConfinedFolder::open(dir.path()).value();
  const std::string downloaded = "<a href=x>downloaded</a>";
  const std::string converted = "<a href=x.html>converted, half-written</a>";
  struct Case {
    std::string name;
    bool converted;
    std::string expected;
  } cases[] = {
      {"mid-write.html", false, downloaded},
      {"recorded.html", true, converted},       // the state says converted: the log is stale
      {"other-size.html", false, converted},    // the record is of another download
      {"unlogged.html", false, converted},
      {"cut-record.html", false, converted},    // its record is cut short: not touched yet
  };
  std::vector<FileEntry> files;
  for (const Case& c : cases) {
    dir.write(c.name, converted);
    FileEntry entry{"http://h.test/" + c.name, c.name, FileKind::html};
    entry.converted = c.converted;
    // A logged text is put back only if its length equals the recorded size. The 24 bytes logged
    // for other-size.html do not match 3, so that file keeps its present text.
    entry.size = c.name == "other-size.html" ? 3 : downloaded.size();
    files.push_back(entry);
  }
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(dir / "mid-write.html", old_time);
  // The log numbers 3 and 7 leave gaps, so the logs have to be found by looking through the folder
  // and not by counting up from 0.
  dir.write(".quarnel-parts/convert-3.undo", undo_record("mid-write.html", downloaded) + undo_record("recorded.html", downloaded));
  dir.write(".quarnel-parts/convert-7.undo",
            undo_record("other-size.html", downloaded) + undo_record("cut-record.html", downloaded).substr(0, 30));
  dir.write(".quarnel-parts/0123456789abcdef.part", "a partial download stays");
  restore_from_undo_logs(folder, &files);
  for (const Case& c : cases) EXPECT_EQ(read_file(dir / c.name), c.expected) << c.name;
  EXPECT_EQ(std::filesystem::last_write_time(dir / "mid-write.html"), old_time);
  // Both logs are gone, even the one with the cut record, so a later run does not apply them to
  // newer files. The partial download beside them is kept.
  EXPECT_EQ(testing::file_tree(dir / ".quarnel-parts"), std::vector<std::string>{"0123456789abcdef.part"});
  // Without a state the logs only go.
  dir.write(".quarnel-parts/convert-0.undo", undo_record("unlogged.html", downloaded));
  // The log is whole this time, but with no entries there is nothing to check it against: the
  // document stays as it is and the log is deleted.
  restore_from_undo_logs(folder, nullptr);
  EXPECT_EQ(read_file(dir / "unlogged.html"), converted);
  EXPECT_EQ(testing::file_tree(dir / ".quarnel-parts"), std::vector<std::string>{"0123456789abcdef.part"});
}

// A run stopped in the convert-links pass left a document half rewritten
// and its downloaded text in the batch's undo log: the rerun puts the text
// back, checked against the state file's record, before anything reads it.
TEST(LoadMirrorState, ARerunPutsBackTheDocumentAStoppedConvertPassWasWriting) {
  TempDir dir;
  const std::string downloaded = R"(<a href="http://h.test/a/b">b</a>)";
  dir.write("a/index.html", R"(<a href="b.ht)");
  State state;
  state.seeds = {"http://h.test/a/"};
  FileEntry entry{"http://h.test/a/", "a/index.html", FileKind::html};
  // The size of the downloaded text, not of the broken file on disk. It is what lets the logged
  // text pass the check and be written back.
  entry.size = downloaded.size();
  state.files = {entry};
  state.seen = {"http://h.test/a/"};
  dir.write(".quarnel-mirror.json", state_json(state));
  dir.write(".quarnel-parts/convert-0.undo", undo_record("a/index.html", downloaded));
  Steps s(MirrorOptions::defaults(), dir.path());
  load_mirror_state(*s.run);
  EXPECT_EQ(read_file(dir / "a/index.html"), downloaded);
  EXPECT_FALSE(std::filesystem::exists(dir / ".quarnel-parts/convert-0.undo"));
  ASSERT_EQ(s.run->state.files.size(), 1u);
  // The entry must still say unconverted, since the file holds the downloaded text again and its
  // links have yet to be rewritten.
  EXPECT_FALSE(s.run->state.files.begin()->second->converted);
}

}  // namespace
}  // namespace quarnel::mirror
