/*
 * Runs whole checks with an HttpClient against the loopback server of TestFeed and looks at the
 * outcome as a short text, the files left in the update folder and the requests the server saw. A
 * test usually publishes a signed release, then replaces the answer of one path to spoil a single
 * thing, and checks again as often as it needs. The order matters: release sets the manifest, the
 * signature and the installer's answer anew, so an override has to come after it.
 */
#include "updater/update_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testing/temp_dir.h"
#include "updater/test_feed.h"

namespace quarnel::updater {
namespace {

namespace fs = std::filesystem;
using testing::Response;

struct CheckFixture {
  test::TestFeed feed;
  testing::TempDir dir;
  HttpClient client = *HttpClient::build("Quarnel/1.0.2");
  fs::path update_dir = dir.path() / "update";
  // Counts the on_download_start calls over all checks of the fixture; 0 shows that each of them
  // ended before staging.
  int download_starts = 0;

  CheckOutcome check(const UpdatePlatform& platform = linux_platform(), std::string running = "1.0.2") {
    // source keeps a pointer to platform, which therefore has to live until check_for_update
    // returns.
    FeedSource source{feed.manifest_url(), feed.key.key(), std::move(running), &platform};
    return check_for_update(client, source, update_dir, [this] { ++download_starts; });
  }
  // A folder that does not exist sets ec and gives an empty list, so a test that cares about the
  // folder itself has to ask fs::exists. Directory order is unspecified, hence the sort.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(update_dir, ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// One text for all three outcomes, so that a failed comparison prints which failure or version
// came instead.
std::string code_of(const CheckOutcome& outcome) {
  if (const auto* failed = std::get_if<Failure>(&outcome)) return std::string(failure_code(failed->kind));
  if (std::holds_alternative<UpToDate>(outcome)) return "up to date";
  return "staged " + std::get<AvailableUpdate>(outcome).version;
}

// Answers `path` with `bytes`, from the first byte a Range asks for.
void serve_ranges(testing::FixtureServer& server, const std::string& path, const std::string& bytes) {
  // The handler runs after this function has returned, so it captures its own copy of the bytes.
  server.on(path, [bytes](const testing::Request& request) {
    const auto range = request.header("range");
    if (!range) return Response::text(200, bytes, "application/octet-stream");
    // "bytes=200-" loses its first six characters, and stoull stops at the dash of "200-", giving
    // 200.
    const std::uint64_t from = std::stoull(range->substr(std::string_view("bytes=").size()));
    Response rest = Response::text(206, bytes.substr(from), "application/octet-stream");
    // The end is the index of the last byte, not the length: from 4 of 10 bytes reads "bytes
    // 4-9/10".
    rest.header("Content-Range",
                "bytes " + std::to_string(from) + "-" + std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()));
    return rest;
  });
}

TEST(CheckForUpdate, StagesAVerifiedNewerInstallerUnderItsFinalName) {
  CheckFixture f;
  const std::string bytes = test::installer_bytes("1.0.3");
  f.feed.release("1.0.3", bytes);
  const CheckOutcome outcome = f.check();
  ASSERT_EQ(code_of(outcome), "staged 1.0.3");
  // The manifest holds the line break as a JSON escape, so a real one here shows that the notes
  // were decoded.
  EXPECT_EQ(std::get<AvailableUpdate>(outcome).notes, "Faster crawls.\nNew AI pages.");
  EXPECT_EQ(f.download_starts, 1);
  EXPECT_EQ(f.files(), std::vector<std::string>{"Quarnel-1.0.3-x64-setup.run"});
  EXPECT_EQ(test::read_file(f.update_dir / "Quarnel-1.0.3-x64-setup.run"), bytes);
  // The Linux installer is made runnable before it gets its name.
  struct stat info{};
  ASSERT_EQ(::stat((f.update_dir / "Quarnel-1.0.3-x64-setup.run").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  const auto requests = f.feed.server.requests_for("/latest.json");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("user-agent"), "Quarnel/1.0.2");
}

TEST(CheckForUpdate, PicksThePlatformsOwnInstaller) {
  CheckFixture f;
  const std::string linux_bytes = test::installer_bytes("1.0.3");
  const std::string windows_bytes = "MZ windows installer";
  f.feed.server.serve("/w", Response::text(200, windows_bytes));
  f.feed.server.serve("/l", Response::text(200, linux_bytes));
  // Written by hand because release names the same installer for both platforms; with different
  // bytes and sizes, a wrong pick would show in the file read back.
  f.feed.publish(R"({"version": "1.0.3", "platforms": {"windows": )" + test::asset_json(f.feed.server.url("/w"), windows_bytes) +
                 ", \"linux\": " + test::asset_json(f.feed.server.url("/l"), linux_bytes) + "}}");
  ASSERT_EQ(code_of(f.check(windows_platform())), "staged 1.0.3");
  EXPECT_EQ(f.files(), std::vector<std::string>{"Quarnel-1.0.3-x64-setup.exe"});
  EXPECT_EQ(test::read_file(f.update_dir / "Quarnel-1.0.3-x64-setup.exe"), windows_bytes);
}

TEST(CheckForUpdate, RefusesAnUnverifiedFeedBeforeReadingIt) {
  CheckFixture f;
  const std::string manifest = f.feed.release("1.0.3", test::installer_bytes("1.0.3"));
  // Signed by another key.
  f.feed.server.serve("/latest.json.sig", Response::text(200, test::TestKey().sign(manifest)));
  EXPECT_EQ(code_of(f.check()), "signature");
  // Signed over the same JSON written differently.
  std::string compact = manifest;
  std::erase(compact, ' ');
  // This signature is valid for compact, but the server still sends the manifest with its spaces,
  // so the bytes differ.
  f.feed.server.serve("/latest.json.sig", Response::text(200, f.feed.key.sign(compact)));
  EXPECT_EQ(code_of(f.check()), "signature");
  // A manifest that is not JSON under a signature that does not verify: the
  // signature is checked first.
  f.feed.server.serve("/latest.json.sig", Response::text(200, "AAAA"));
  f.feed.server.serve("/latest.json", Response::text(200, "not json"));
  EXPECT_EQ(code_of(f.check()), "signature");
  // The same manifest under a valid signature is read, and refused as a feed.
  f.feed.server.serve("/latest.json.sig", Response::text(200, f.feed.key.sign("not json")));
  EXPECT_EQ(code_of(f.check()), "invalid_feed");
  // None of the four checks above reached the download, and the server saw no request for the
  // installer.
  EXPECT_EQ(f.download_starts, 0);
  EXPECT_TRUE(f.files().empty());
  EXPECT_TRUE(f.feed.server.requests_for("/files/1.0.3/setup").empty());
}

TEST(CheckForUpdate, RefusesATamperedInstallerAndKeepsNothingOfIt) {
  CheckFixture f;
  const std::string bytes = test::installer_bytes("1.0.3");
  f.feed.release("1.0.3", bytes);
  std::string tampered = bytes;
  // Flipping one bit keeps the length, so the file passes the length check and only the digest can
  // refuse it.
  tampered[tampered.size() / 2] ^= 1;
  f.feed.server.serve("/files/1.0.3/setup", Response::text(200, tampered));
  EXPECT_EQ(code_of(f.check()), "checksum");
  // files() would list a ".part" file as well, so an empty list means that the partial download is
  // gone too.
  EXPECT_TRUE(f.files().empty());
  // A length other than the signed one fails before the digest is taken.
  f.feed.server.serve("/files/1.0.3/setup", Response::text(200, bytes + "x"));
  EXPECT_EQ(code_of(f.check()), "checksum");
  EXPECT_TRUE(f.files().empty());
}

TEST(CheckForUpdate, TakesTheDigestInEitherCaseWithBlanksAround) {
  CheckFixture f;
  const std::string bytes = test::installer_bytes("1.0.3");
  std::string upper = render::sha256_hex(bytes);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  f.feed.release("1.0.3", bytes, test::asset_json(f.feed.server.url("/files/1.0.3/setup"), bytes, 0, upper + " "));
  EXPECT_EQ(code_of(f.check()), "staged 1.0.3");
}

// As text "1.0.10" sorts before "1.0.9"; as numbers 10 is above 9. The last two cases fail because
// one side, first the offered and then the running version, does not parse.
TEST(CheckForUpdate, ComparesVersionsAsNumbers) {
  const struct {
    const char* offered;
    const char* running;
    const char* outcome;
  } cases[] = {
      {"1.0.10", "1.0.9", "staged 1.0.10"}, {"1.0.2", "1.0.2", "up to date"}, {"1.0.9", "1.0.10", "up to date"},
      {"2.0.0", "1.99.99", "staged 2.0.0"},  {"1.0.x", "1.0.2", "invalid_feed"}, {"1.0.3", "dev", "invalid_feed"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, so that the counter starts at 0 and the update folder does not
    // exist yet.
    CheckFixture f;
    f.feed.release(c.offered, test::installer_bytes(c.offered));
    EXPECT_EQ(code_of(f.check(linux_platform(), c.running)), c.outcome) << c.offered << " vs " << c.running;
    if (std::string_view(c.outcome).starts_with("staged")) continue;
    EXPECT_EQ(f.download_starts, 0);
    EXPECT_FALSE(fs::exists(f.update_dir)) << "nothing on disk changes";
  }
}

TEST(CheckForUpdate, NamesEachFailureOfTheFeed) {
  CheckFixture f;
  f.feed.publish(R"({"version": "1.0.3", "platforms": {"windows": null}})");
  EXPECT_EQ(code_of(f.check(windows_platform())), "no_build");
  // publish signs this text as it stands, so the signature passes and the refusal comes from
  // reading the manifest.
  f.feed.publish(R"({"version": "1.0.3", "version": "9.9.9"})");
  EXPECT_EQ(code_of(f.check()), "invalid_feed");
  // The manifest is still served here, so the failure comes from the signature's request; the 503
  // below then stops the check one request earlier.
  f.feed.server.serve("/latest.json.sig", Response::text(404, "gone"));
  EXPECT_EQ(code_of(f.check()), "network");
  f.feed.server.serve("/latest.json", Response::text(503, "busy"));
  EXPECT_EQ(code_of(f.check()), "network");
  // Publishes all three paths again, which clears the 404 and the 503 and leaves the installer's
  // answer as the only one that fails.
  f.feed.release("1.0.3", test::installer_bytes("1.0.3"));
  f.feed.server.serve("/files/1.0.3/setup", Response::text(500, "broken"));
  EXPECT_EQ(code_of(f.check()), "network");
}

TEST(CheckForUpdate, TellsAFolderThatCannotBeMadeFromAFileThatCannotBeWritten) {
  CheckFixture f;
  f.feed.release("1.0.3", test::installer_bytes("1.0.3"));
  // A plain file bears the folder's name, so create_directories cannot succeed and the check ends
  // before any installer is requested.
  f.dir.write("update", "a file where the folder should be");
  EXPECT_EQ(code_of(f.check()), "download_from_site");
  fs::remove(f.update_dir);
  // The installer's place is taken by a folder: its partial file cannot be made there.
  fs::create_directories(f.update_dir / "Quarnel-1.0.3-x64-setup.run.part");
  // The folder bears this release's own partial name, which stage_update spares when it clears the
  // others, so it is still in the way when the download starts.
  EXPECT_EQ(code_of(f.check()), "network");
}

TEST(CheckForUpdate, ContinuesAnInterruptedDownload) {
  CheckFixture f;
  const std::string bytes = test::installer_bytes("1.0.3", 400000);
  f.feed.release("1.0.3", bytes);
  const std::size_t half = bytes.size() / 2;
  // The first answer breaks off half-way.
  Response cut = Response::text(200, bytes.substr(0, half), "application/octet-stream");
  // The head promises the whole length while the body holds half, so the client can tell that the
  // answer was cut.
  cut.declared_length = bytes.size();
  f.feed.server.serve("/files/1.0.3/setup", cut);
  EXPECT_EQ(code_of(f.check()), "network");
  EXPECT_EQ(f.files(), std::vector<std::string>{"Quarnel-1.0.3-x64-setup.run.part"});
  // A network failure keeps what arrived; this length is the offset the next check has to ask for.
  EXPECT_EQ(fs::file_size(f.update_dir / "Quarnel-1.0.3-x64-setup.run.part"), half);

  serve_ranges(f.feed.server, "/files/1.0.3/setup", bytes);
  // Forgets the first check's request, so that the count below covers the second check alone.
  f.feed.server.clear_requests();
  ASSERT_EQ(code_of(f.check()), "staged 1.0.3");
  const auto requests = f.feed.server.requests_for("/files/1.0.3/setup");
  ASSERT_EQ(requests.size(), 1u);
  // Offsets start at 0, so the length on disk is the index of the first missing byte: 1000 bytes
  // hold 0 to 999, and the next request starts at 1000.
  EXPECT_EQ(requests[0].header("range"), "bytes=" + std::to_string(half) + "-");
  EXPECT_EQ(f.files(), std::vector<std::string>{"Quarnel-1.0.3-x64-setup.run"});
  EXPECT_EQ(test::read_file(f.update_dir / "Quarnel-1.0.3-x64-setup.run"), bytes);
}

TEST(CheckForUpdate, ContinuesThroughARedirectOnTheFinalAnswersHead) {
  CheckFixture f;
  const std::string bytes = test::installer_bytes("1.0.3", 400000);
  f.feed.release("1.0.3", bytes);
  const std::size_t half = bytes.size() / 2;
  fs::create_directories(f.update_dir);
  // Stands in for an interrupted check: stage_update keeps this file because its name is the
  // partial name of the offered version.
  f.dir.write("update/Quarnel-1.0.3-x64-setup.run.part", bytes.substr(0, half));
  // The hop's own Content-Range names another offset: taken for the final
  // answer's, it would throw the partial file away.
  Response hop = Response::text(302, "moved", "text/html");
  hop.header("Location", "/mirror/setup").header("Content-Range", "bytes 0-4/5");
  f.feed.server.serve("/files/1.0.3/setup", hop);
  serve_ranges(f.feed.server, "/mirror/setup", bytes);
  ASSERT_EQ(code_of(f.check()), "staged 1.0.3");
  const auto requests = f.feed.server.requests_for("/mirror/setup");
  ASSERT_EQ(requests.size(), 1u);
  // The Range has to survive the redirect: the mirror must be asked for the second half, not for
  // the whole file.
  EXPECT_EQ(requests[0].header("range"), "bytes=" + std::to_string(half) + "-");
  EXPECT_EQ(test::read_file(f.update_dir / "Quarnel-1.0.3-x64-setup.run"), bytes);
}

TEST(CheckForUpdate, APartialFileOfTheWholeLengthIsCheckedNotFetchedAgain) {
  CheckFixture f;
  const std::string bytes = test::installer_bytes("1.0.3");
  f.feed.release("1.0.3", bytes);
  fs::create_directories(f.update_dir);
  // Length equal to the signed size makes download_update skip the client and go on to the digest,
  // as after a crash between the last byte and the rename.
  f.dir.write("update/Quarnel-1.0.3-x64-setup.run.part", bytes);
  ASSERT_EQ(code_of(f.check()), "staged 1.0.3");
  EXPECT_TRUE(f.feed.server.requests_for("/files/1.0.3/setup").empty());
  EXPECT_EQ(test::read_file(f.update_dir / "Quarnel-1.0.3-x64-setup.run"), bytes);
}

TEST(CheckForUpdate, StartsOverWhenTheContinuationStartsElsewhere) {
  CheckFixture f;
  const std::string bytes = test::installer_bytes("1.0.3", 400000);
  f.feed.release("1.0.3", bytes);
  const std::size_t half = bytes.size() / 2;
  fs::create_directories(f.update_dir);
  f.dir.write("update/Quarnel-1.0.3-x64-setup.run.part", bytes.substr(0, half));
  // A Range is answered with 206 from the first byte, not from the offset asked.
  f.feed.server.on("/files/1.0.3/setup", [bytes](const testing::Request& request) {
    if (!request.header("range")) return Response::text(200, bytes, "application/octet-stream");
    Response whole = Response::text(206, bytes, "application/octet-stream");
    // Claims a start of 0 where half was asked. Appended to the partial file, this body would make
    // it one and a half times the signed length.
    whole.header("Content-Range", "bytes 0-" + std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()));
    return whole;
  });
  ASSERT_EQ(code_of(f.check()), "staged 1.0.3");
  const auto requests = f.feed.server.requests_for("/files/1.0.3/setup");
  // The first request tries to continue; its answer does not fit, so a second one without a Range
  // fetches the whole file within the same check.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("range"), "bytes=" + std::to_string(half) + "-");
  EXPECT_FALSE(requests[1].header("range"));
  EXPECT_EQ(test::read_file(f.update_dir / "Quarnel-1.0.3-x64-setup.run"), bytes);
}

TEST(CheckForUpdate, StartsOverWhenTheServerIgnoresTheRange) {
  CheckFixture f;
  const std::string bytes = test::installer_bytes("1.0.3");
  f.feed.release("1.0.3", bytes);
  fs::create_directories(f.update_dir);
  // These 26 bytes are shorter than the installer, so a Range is asked for, but the path set by
  // release answers 200 with the whole body. The old bytes must be replaced, not added to, or the
  // length would be 26 too many.
  f.dir.write("update/Quarnel-1.0.3-x64-setup.run.part", "stale bytes of another try");
  ASSERT_EQ(code_of(f.check()), "staged 1.0.3");
  EXPECT_EQ(test::read_file(f.update_dir / "Quarnel-1.0.3-x64-setup.run"), bytes);
}

TEST(CheckForUpdate, StagingRemovesEarlierInstallers) {
  CheckFixture f;
  fs::create_directories(f.update_dir);
  f.dir.write("update/Quarnel-1.0.1-x64-setup.run", "old");
  // The extension counts in upper case as well, and the name need not follow the updater's own
  // pattern.
  f.dir.write("update/OTHER.RUN", "old");
  // A partial file of another release is removed, unlike one of the offered version, which the
  // tests above continue.
  f.dir.write("update/Quarnel-1.0.0-x64-setup.run.part", "old partial");
  f.dir.write("update/notes.txt", "kept");
  f.feed.release("1.0.3", test::installer_bytes("1.0.3"));
  ASSERT_EQ(code_of(f.check()), "staged 1.0.3");
  // notes.txt is neither an installer nor a partial file and stays. It comes last because capitals
  // sort before small letters.
  EXPECT_EQ(f.files(), (std::vector<std::string>{"Quarnel-1.0.3-x64-setup.run", "notes.txt"}));
}

}  // namespace
}  // namespace quarnel::updater
