/*
 * Runs the card export from a stored crawl to a folder on disk and checks what is left there:
 * names, bytes, links, pipes, and the state after a cancel or an error. Tests on the CardExport
 * fixture share its `crawl` and `cancel` and go through export_to, which also takes another
 * reader, so a test can wrap the real one to cancel midway or fail a read. The other tests write
 * their own pages, and must flush them before a CrawlFileIo reads the file. Several checks rest on
 * the order in which the export writes its files.
 */
#include "export/cards/cards_export.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <set>
#include <thread>

#include "analysis/site/forwarding_io.h"
#include "export/cards/shop_export_fixture.h"
#include "export/test_golden.h"

namespace quarnel::exporting::cards {
namespace {

namespace fs = std::filesystem;
using core::PropertyStatus;
using testing::all_files;
using testing::CardExport;
using testing::files_under;

const fs::path kGolden = exporting::testing::kGoldenDir / "cards";

TEST_F(CardExport, FixtureShopByteForByte) {
  const fs::path out = crawl.folder() / "ai";
  auto summary = export_to(out, all_files());
  ASSERT_TRUE(summary) << summary.error().to_string();
  // Compared as a list, so the order counts: bytewise, with "-" before ".", which puts a_b-1.md
  // ahead of a_b.md.
  const std::vector<std::string> expected = {
      "HOW-TO-PUBLISH.md",
      "content-suggestions.csv",
      "feeds/merchant.tsv",
      "feeds/openai.jsonl",
      "jsonld/_/_/.config/app/settings.json",
      "jsonld/p/graph-boot.json",
      "jsonld/p/offers-ref.json",
      "jsonld/p/x-1.json",
      "jsonld/p/x-2.json",
      "jsonld/p/x.json",
      "llms.txt",
      "pages/_/_/.config/app/settings.md",
      "pages/a_b-1.md",
      "pages/a_b.md",
      "pages/blog/first-post.md",
      "pages/index.md",
      "pages/p/graph-boot.md",
      "pages/p/offers-ref.md",
      "pages/p/trail-shoe.md",
      "pages/p/x-1.md",
      "pages/p/x-2.md",
      "pages/p/x.md",
      "pages/shop/index-1.md",
      "pages/shop/index.md",
      "verification.csv",
  };
  EXPECT_EQ(files_under(out), expected);
  EXPECT_EQ(summary->cards, 13u);
  // 25 files: 13 Markdown copies, 6 JSON-LD documents, two feeds, llms.txt, two CSV lists and the
  // how-to.
  EXPECT_EQ(summary->files, expected.size());
  EXPECT_EQ(summary->feed_rows, 2u);  // the trail shoe in both feeds
  EXPECT_EQ(summary->skipped, 6u);
  for (const std::string& name : expected) {
    const std::string text = exporting::testing::slurp(out / name);
    // The byte order mark and carriage returns are checked apart from the golden files, so a
    // golden file that holds one does not excuse it.
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF")) << name;
    EXPECT_EQ(text.find('\r'), std::string::npos) << name;
    // Names hold folders: the golden file sits in the same ones.
    const fs::path golden = kGolden / name;
    exporting::testing::expect_golden(golden.parent_path(), golden.filename().string(), text);
  }
}

TEST_F(CardExport, WritesNothingOutsideItsFolder) {
  // The output goes one level below a folder of its own, so a file that climbed out by one ".."
  // would show up beside "ai".
  const fs::path parent = crawl.folder() / "parent";
  fs::create_directories(parent);
  ASSERT_TRUE(export_to(parent / "ai", all_files()));
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(parent)) beside.push_back(entry.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"ai"});
  for (const std::string& name : files_under(parent / "ai")) {
    for (const auto& part : fs::path(name)) EXPECT_TRUE(part != ".." && part != ".") << name;
  }
}

// Covers both kinds of link that lead out. A linked folder on the way to a file makes the export
// fail; a link in the place of the file itself is replaced by a real file. In both cases the
// target outside stays as it was.
TEST_F(CardExport, LinksInTheFolderNeverLeadOut) {
  const fs::path outside = crawl.folder() / "outside";
  fs::create_directories(outside);
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the export starts.
  std::ofstream(outside / "secret.txt") << "keep";
  const fs::path out = crawl.folder() / "ai";
  fs::create_directories(out);
  fs::create_directory_symlink(outside, out / "pages");
  fs::create_symlink(outside / "secret.txt", out / "llms.txt");
  auto refused = export_to(out, all_files());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, core::CoreErrorKind::io);
  EXPECT_EQ(files_under(outside), std::vector<std::string>{"secret.txt"});

  // Removes the link, not the folder it points to. The second run asks for llms.txt without the
  // page copies, so that the link at llms.txt is what gets tested.
  fs::remove(out / "pages");
  core::CardsExportOptions llms;
  llms.llms = true;
  ASSERT_TRUE(export_to(out, llms));
  EXPECT_FALSE(fs::is_symlink(out / "llms.txt"));
  EXPECT_TRUE(exporting::testing::slurp(out / "llms.txt").starts_with("# Acme Goods\n"));
  EXPECT_EQ(exporting::testing::slurp(outside / "secret.txt"), "keep");
  EXPECT_EQ(files_under(outside), std::vector<std::string>{"secret.txt"});
}

// What a file's name holds decides where its bytes go, as for every
// output: a link inside the folder is followed and stays a link, a FIFO
// being read gets the file through it, a device is written in place.
TEST_F(CardExport, ALinkInsideAFifoOrADeviceIsWrittenThrough) {
  const fs::path out = crawl.folder() / "ai";
  fs::create_directories(out / "kept");
  // The target is relative to the link's folder and does not exist yet, so the export has to
  // create the file at the far end of a dangling link.
  fs::create_symlink("kept/llms.txt", out / "llms.txt");
  const fs::path fifo = out / "verification.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Making a device node takes root, so the device is checked only when the test runs as root.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod((out / "HOW-TO-PUBLISH.md").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  // Opened without blocking, as a plain open for reading would wait for a writer that does not
  // exist yet.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Clears O_NONBLOCK again, so that the thread's read waits for data instead of failing with
  // EAGAIN.
  ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
  // This open returns at once only because the reading end is already open; the order of the two
  // opens matters.
  const int keep_open = ::open(fifo.c_str(), O_WRONLY);  // the reader meets its end only after the export
  ASSERT_GE(keep_open, 0);
  // The FIFO is drained on another thread while the export runs, since a write that fills the pipe
  // would otherwise block for good. The loop ends when read gives 0, that is, once every writing
  // end is closed.
  auto read = std::async(std::launch::async, [reader] {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) != 0;) {
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      if (n < 0 && errno != EINTR) break;
    }
    ::close(reader);
    return got;
  });
  core::CardsExportOptions llms;
  llms.llms = true;
  auto written = export_to(out, llms);
  ::close(keep_open);
  // Asserted only after keep_open is closed. A return before that would destroy the future, which
  // waits for its thread, and the thread would still be waiting for the end of the FIFO.
  ASSERT_TRUE(written) << written.error().to_string();
  EXPECT_TRUE(read.get().starts_with("URL,Property,Status,Feed,Evidence\n")) << "the FIFO's reader got the file";
  EXPECT_TRUE(fs::is_symlink(out / "llms.txt"));
  EXPECT_TRUE(exporting::testing::slurp(out / "kept" / "llms.txt").starts_with("# Acme Goods\n"));
  // symlink_status looks at the name itself and does not follow a link; the FIFO must not have
  // been replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  if (root) {
    EXPECT_TRUE(fs::is_character_file(out / "HOW-TO-PUBLISH.md"));
  }
  for (const std::string& name : files_under(out)) EXPECT_FALSE(name.ends_with(".tmp")) << name;

  // Nothing reads the FIFO now: refused rather than waited on.
  auto unread = export_to(out, llms);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().message, (out / "verification.csv").string() + ": nothing reads this FIFO");
}

TEST_F(CardExport, CancelledBeforeOrWhileReadingWritesNothing) {
  cancel = true;
  const fs::path before = crawl.folder() / "before";
  auto result = export_to(before, all_files());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "cancelled");
  // The folder itself is created even for a cancelled export; only the files are missing.
  EXPECT_TRUE(fs::is_directory(before));
  EXPECT_TRUE(files_under(before).empty());

  // Another thread sets the flag while the third record is read.
  cancel = false;
  // Passes each call on to the real reader, except that the page walk raises the flag on the way.
  struct CancellingIo : store::testing::ForwardingIo {
    using ForwardingIo::ForwardingIo;
    std::atomic<bool>* flag = nullptr;
    store::StoreResult<void> all_page_records(const store::Visitor<core::PageRecord>& visitor) override {
      int seen = 0;
      return inner.all_page_records([&](const core::PageRecord& r) {
        // The join makes the moment exact: the flag is set from another thread, yet before the
        // visitor gets the third record. Without it the export might finish first.
        if (++seen == 3) std::thread([this] { *flag = true; }).join();
        return visitor(r);
      });
    }
  };
  store::CrawlFileIo io(crawl.file());
  CancellingIo cancelling(io);
  cancelling.flag = &cancel;
  const fs::path during = crawl.folder() / "during";
  auto stopped = export_to(during, all_files(), &cancelling);
  ASSERT_FALSE(stopped);
  // An error of kind `other` prints its bare message, which is why to_string() gave just
  // "cancelled" above; a storage error puts "storage: " in front.
  EXPECT_EQ(stopped.error().kind, core::CoreErrorKind::other);
  EXPECT_EQ(stopped.error().message, "cancelled");
  EXPECT_TRUE(files_under(during).empty());
}

TEST(CardExportEmpty, NoEligiblePage) {
  exporting::testing::TestExportCrawl crawl;
  // The only page is a redirect, so no card is built and the export has to cope with empty lists.
  core::PageRecord redirect = exporting::testing::TestExportCrawl::html_page("https://shop.example/old");
  redirect.fetch.status = 301;
  crawl.write(redirect);
  crawl.flush();
  store::CrawlFileIo io(crawl.file());
  std::atomic<bool> cancel{false};
  const fs::path out = crawl.folder() / "ai";
  auto summary = export_cards(io, all_files(), out, cancel);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->cards, 0u);
  EXPECT_EQ(summary->files, 6u);
  EXPECT_EQ(files_under(out), (std::vector<std::string>{"HOW-TO-PUBLISH.md", "content-suggestions.csv",
                                                        "feeds/merchant.tsv", "feeds/openai.jsonl", "llms.txt",
                                                        "verification.csv"}));
  // With no card there is no site name either, and the heading stays empty.
  EXPECT_EQ(exporting::testing::slurp(out / "llms.txt"), "# \n\n");
  EXPECT_EQ(exporting::testing::slurp(out / "feeds/openai.jsonl"), "");
  // The first newline is the last byte, so the feed holds its header line and nothing else. A feed
  // without a newline fails as well: npos + 1 is 0, which is not the size of a non-empty file.
  EXPECT_EQ(exporting::testing::slurp(out / "feeds/merchant.tsv").find('\n') + 1,
            exporting::testing::slurp(out / "feeds/merchant.tsv").size());
  EXPECT_EQ(exporting::testing::slurp(out / "verification.csv"), "URL,Property,Status,Feed,Evidence\n");

  const fs::path none = crawl.folder() / "none";
  // With every option at its default the export still writes the how-to and the two lists.
  auto three = export_cards(io, {}, none, cancel);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->files, 3u);
  EXPECT_EQ(files_under(none), (std::vector<std::string>{"HOW-TO-PUBLISH.md", "content-suggestions.csv",
                                                         "verification.csv"}));
  EXPECT_NE(exporting::testing::slurp(none / "HOW-TO-PUBLISH.md").find("## Product feeds\n\n## What is not here"),
            std::string::npos);
}

// The card's Markdown reads the stored body with its response's charset:
// a Shift_JIS page that only its header declares is read as Shift_JIS.
TEST(CardExportCharset, APageWhoseHeaderAloneGivesItsCharset) {
  // The heading in UTF-8, as the Markdown must show it; the body below holds the same heading as
  // Shift_JIS bytes.
  const std::string h1 = "\xE5\x8F\xA4\xE6\x9B\xB8\xE5\xBA\x97\xE3\x82\xAC\xE3\x82\xA4\xE3\x83\x89";
  const std::string body =
      "<html><head><title>T</title></head><body><main><h1>\x8C\xC3\x8F\x91\x93\x58\x83\x4B\x83\x43\x83\x68</h1>"
      "<p>Our guide to the old book shops of the town, with a map of every one of them and their hours. "
      "The <a href=\"/\x93\xFA\x96\x7B/\">shops of the country</a> have a guide of their own.</p></main></body></html>";
  exporting::testing::TestExportCrawl crawl;
  core::CrawlConfig config = crawl.file()->config();
  // Has to be set before the page is written, since the body is what the Markdown is made from
  // here.
  config.store_html = true;
  ASSERT_TRUE(crawl.file()->set_config(config));
  core::PageRecord page = exporting::testing::TestExportCrawl::html_page("https://shop.test/guide.html");
  page.fetch.content_type = "text/html; charset=Shift_JIS";
  page.fetch.headers = {{"Content-Type", "text/html; charset=Shift_JIS"}};
  page.fetch.body.assign(body.begin(), body.end());
  page.data->h1 = {h1};
  page.data->titles = {"T"};
  crawl.write(page);
  crawl.flush();
  store::CrawlFileIo io(crawl.file());
  std::atomic<bool> cancel{false};
  const fs::path out = crawl.folder() / "ai";
  auto summary = export_cards(io, all_files(), out, cancel);
  ASSERT_TRUE(summary) << summary.error().to_string();
  std::string markdown;
  for (const std::string& name : files_under(out)) {
    if (name.starts_with("pages/")) markdown = exporting::testing::slurp(out / name);
  }
  EXPECT_NE(markdown.find("# " + h1 + "\n"), std::string::npos) << markdown;
  // The link must be percent-encoded from its UTF-8 form. Encoding the stored bytes as they are
  // would give /%93%FA... instead.
  EXPECT_NE(markdown.find("/%E6%97%A5%E6%9C%AC/"), std::string::npos) << markdown;
}

// A stored page the crawl cut short: its card's Markdown stops at the cut
// and ends with the cut mark, its body or only its text stored alike.
TEST(CardExportCut, ACutPageEndsWithTheCutMark) {
  const std::string body = "<html><head><title>T</title></head><body><main><h1>Early</h1><p>" +
                           std::string(300, 'x') + "</p><h2>Late</h2></main></body></html>";
  // The first round stores the HTML body, the second only the extracted text; both must end in the
  // same mark.
  for (const bool stored_body : {true, false}) {
    exporting::testing::TestExportCrawl crawl;
    core::CrawlConfig config = crawl.file()->config();
    config.store_html = stored_body;
    ASSERT_TRUE(crawl.file()->set_config(config));
    core::PageRecord page = exporting::testing::TestExportCrawl::html_page("https://shop.test/big.html");
    if (stored_body) page.fetch.body.assign(body.begin(), body.end());
    page.data->titles = {"T"};
    page.data->h1 = {"Early"};
    page.data->text = "Early " + std::string(300, 'x');
    // In the body, 64 bytes come before the run of x, so offset 120 falls 56 letters into the
    // paragraph and well before the second heading.
    page.data->size_cut_at = 120;
    crawl.write(page);
    crawl.flush();
    store::CrawlFileIo io(crawl.file());
    std::atomic<bool> cancel{false};
    const fs::path out = crawl.folder() / "ai";
    auto summary = export_cards(io, all_files(), out, cancel);
    ASSERT_TRUE(summary) << summary.error().to_string();
    std::string markdown;
    for (const std::string& name : files_under(out)) {
      if (name.starts_with("pages/")) markdown = exporting::testing::slurp(out / name);
    }
    ASSERT_FALSE(markdown.empty()) << stored_body;
    EXPECT_NE(markdown.find("\n" + std::string(core::kExtractionCutMark) + "\n"), std::string::npos)
        << stored_body << ": " << markdown;
    // Tells most in the round with a stored body, where "Late" is in the input after the cut; the
    // stored text never held it.
    EXPECT_EQ(markdown.find("Late"), std::string::npos) << stored_body << ": " << markdown;
  }
}

// Shows the order of writing through what a failure leaves behind: llms.txt and the page copies
// come before the feeds, and verification.csv after them. Files already written are not taken
// back.
TEST_F(CardExport, AFailedWriteStopsTheExportAndKeepsWhatWasWritten) {
  const fs::path out = crawl.folder() / "ai";
  fs::create_directories(out);
  // A regular file named "feeds" keeps the folder of that name from being made.
  std::ofstream(out / "feeds") << "a file where the folder goes";
  auto failed = export_to(out, all_files());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, core::CoreErrorKind::io);
  EXPECT_TRUE(fs::exists(out / "llms.txt"));
  EXPECT_TRUE(fs::exists(out / "pages/index.md"));
  EXPECT_FALSE(fs::exists(out / "verification.csv"));

  // Fails only the reading of the test runs, which the export needs after the pages have been
  // read.
  struct NoRuns : store::testing::ForwardingIo {
    using ForwardingIo::ForwardingIo;
    store::StoreResult<std::vector<store::TestRun>> runs() override {
      return core::fail(core::CoreError::storage("no runs table"));
    }
  };
  store::CrawlFileIo io(crawl.file());
  NoRuns no_runs(io);
  const fs::path other = crawl.folder() / "other";
  auto unread = export_to(other, {}, &no_runs);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().to_string(), "storage: no runs table");
  // The list of values is already on disk when the runs are asked for, while
  // content-suggestions.csv and the how-to would only have followed.
  EXPECT_EQ(files_under(other), std::vector<std::string>{"verification.csv"});
}

}  // namespace
}  // namespace quarnel::exporting::cards
