#include "service/crawls/crawl_secrets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "core/config/redact.h"
#include "fetch/header_text.h"
#include "service/runtime/block_on.h"
#include "service/crawls/crawl_site_fixture.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/fixture_server.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Response;

constexpr const char* kPassword = "s3cr3t:pw";
constexpr const char* kTypedPassword = "s3cr3t%3Apw";  // as typed in a URL

struct ProtectedSite {
  FixtureServer server;
  ProtectedSite() {
    for (const char* path : {"/", "/a", "/b"}) {
      server.basic_auth(path, "site", "user", kPassword,
                        Response::html("<title>t</title><a href=\"/a\">a</a> <a href=\"/b\">b</a>"));
    }
  }
  std::string typed_url() const {
    return "http://user:" + std::string(kTypedPassword) + "@" + server.host() + "/";
  }
};

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  return out;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Credentials typed into the start URL log in to the site, but never reach
// the crawl file, its listing or the URLs it stores; the data directory
// keeps them for a resume, privately, until the crawl is deleted.
TEST(CrawlSecrets, ATypedPasswordLogsInButIsStoredOnlyInTheDataDirectory) {
  ProtectedSite site;
  quarnel::testing::TempDir dir("quarnel-secrets");
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {site.typed_url()};
  config.threads = 1;
  auto id = block_on(service, service.start_crawl(config, std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(*block_on(service, service.wait_for_crawl(*id)), CrawlState::finished);
  auto listed = block_on(service, service.list_crawls());
  ASSERT_TRUE(listed && listed->size() == 1u);
  EXPECT_EQ(listed->front().start_url, site.server.url("/"));
  const fs::path file = *block_on(service, service.close_crawl(*id));

  auto pages = testing::stored_pages(file, site.server.base_url());
  ASSERT_EQ(pages.size(), 3u);
  for (const auto& [path, page] : pages) {
    EXPECT_EQ(page.fetch.status, 200) << path;
    EXPECT_EQ(page.url.find("user"), std::string::npos) << page.url;
  }
  for (const char* suffix : {"", "-wal"}) {
    const std::string bytes = testing::slurp(file.string() + suffix);
    for (const char* secret : {kPassword, kTypedPassword}) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << file << suffix;
    }
  }

  const fs::path secrets = crawl_secrets_dir(dir / "data");
  EXPECT_EQ(mode_of(secrets), 0700u);
  const auto kept = files_in(secrets);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(mode_of(kept[0]), 0600u);

  // Reopened, the file reads masked; the data directory gives the secret back.
  auto reopened = store::CrawlFile::open(file);
  ASSERT_TRUE(reopened);
  const auto& stored_auth = (*reopened)->config().auth;
  ASSERT_TRUE(stored_auth);
  EXPECT_EQ(std::get<core::AuthConfig::Http>(stored_auth->method).password, core::kSecretMask);
  ASSERT_TRUE(restore_crawl_secrets(dir / "data", **reopened));
  EXPECT_EQ(std::get<core::AuthConfig::Http>((*reopened)->config().auth->method).password, kPassword);
  (void)(*reopened)->close();
  auto taken = store::CrawlFile::open(file);
  ASSERT_TRUE(taken);
  auto missing = restore_crawl_secrets(dir / "other", **taken);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "the credentials of " + file.string() +
                                         " are not kept in this data directory: start a new crawl with them");
  // Kept but cut short: said as such, naming the file.
  std::ofstream(kept[0], std::ios::binary | std::ios::trunc) << "{\"auth\":";
  auto cut = restore_crawl_secrets(dir / "data", **taken);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message.starts_with(kept[0].string() + ", the credentials of " + file.string() +
                                              ", does not read ("))
      << cut.error().message;
  (void)(*taken)->close();

  ASSERT_TRUE(block_on(service, service.delete_crawl(CrawlPath{file})));
  EXPECT_TRUE(files_in(secrets).empty());
}

// Copies of a crawl file name its credentials too: one copied beside it
// (cp, a restore) shares its reference, one the program saved
// (crawl --save) gets its own. Deleting a file leaves every other file its
// credentials; they go with the last file that names them.
TEST(CrawlSecrets, DeletingOneCopyLeavesTheOthersTheirCredentials) {
  ProtectedSite site;
  quarnel::testing::TempDir dir("quarnel-secrets");
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {site.typed_url()};
  config.threads = 1;
  auto id = block_on(service, service.start_crawl(config, std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(*block_on(service, service.wait_for_crawl(*id)), CrawlState::finished);
  const fs::path file = *block_on(service, service.close_crawl(*id));
  const fs::path copied = file.parent_path() / "keep-copy.quarnel";
  ASSERT_TRUE(store::copy_crawl_file(file, copied));
  fs::create_directories(dir / "saved");
  const fs::path saved = dir / "saved" / "s.quarnel";
  ASSERT_TRUE(store::copy_crawl_file(file, saved));
  ASSERT_TRUE(give_copy_its_own_secrets(dir / "data", saved));
  const fs::path secrets = crawl_secrets_dir(dir / "data");
  ASSERT_EQ(files_in(secrets).size(), 2u);
  EXPECT_NE(store::peek_crawl_file(saved)->secrets_ref, store::peek_crawl_file(copied)->secrets_ref);

  const auto resumable = [&](const fs::path& path) {
    auto opened = store::CrawlFile::open(path);
    if (!opened) return false;
    const bool restored = restore_crawl_secrets(dir / "data", **opened).ok();
    (void)(*opened)->close();
    return restored;
  };
  ASSERT_TRUE(block_on(service, service.delete_crawl(CrawlPath{file})));
  EXPECT_TRUE(resumable(copied)) << "the copy beside it lost its credentials";
  EXPECT_TRUE(resumable(saved));
  ASSERT_TRUE(block_on(service, service.delete_crawl(CrawlPath{copied})));
  EXPECT_EQ(files_in(secrets).size(), 1u);
  EXPECT_TRUE(resumable(saved));
  ASSERT_TRUE(block_on(service, service.delete_crawl(CrawlPath{saved})));
  EXPECT_TRUE(files_in(secrets).empty());
}

// A crawls folder that is a link (to a larger disk) is looked through as
// its listing looks through it: a copy in it keeps the credentials.
TEST(CrawlSecrets, ACopyInALinkedCrawlsFolderKeepsItsCredentials) {
  quarnel::testing::TempDir dir("quarnel-secrets");
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "data");
  fs::create_directory_symlink(dir / "elsewhere", dir / "data" / "crawls");
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {"https://a.test/"};
  const fs::path file = service.crawls_dir() / "a.quarnel";
  {
    auto created = store::CrawlFile::create(file, config).value();
    ASSERT_TRUE(created->set_secrets_ref(save_crawl_secrets(dir / "data", config).value()));
    ASSERT_TRUE(created->close());
  }
  const fs::path copied = service.crawls_dir() / "b.quarnel";
  ASSERT_TRUE(store::copy_crawl_file(file, copied));
  const fs::path secrets = crawl_secrets_dir(dir / "data");
  ASSERT_EQ(files_in(secrets).size(), 1u);
  ASSERT_TRUE(block_on(service, service.delete_crawl(CrawlPath{file})));
  EXPECT_EQ(files_in(secrets).size(), 1u) << "the copy in the linked folder lost its credentials";
  ASSERT_TRUE(block_on(service, service.delete_crawl(CrawlPath{copied})));
  EXPECT_TRUE(files_in(secrets).empty());
}

// Every configured header reaches the site as given, but the crawl file
// keeps the values of only the few headers that carry no secret, in its
// configuration copy and in every page record; the data directory keeps the
// rest for a resume.
TEST(CrawlSecrets, ConfiguredHeaderValuesAreStoredMaskedUnlessPlain) {
  const struct {
    const char* name;
    const char* value;
    const char* recorded;
    const char* kept = nullptr;    // in the configuration copy, when a URL password in it is masked
    const char* secret = nullptr;  // that password
  } cases[] = {
      {"Authorization", "tok_5bd1e3c0", "[redacted]"},
      {"Proxy-Authorization", "Basic cHJveHk6c2VjcmV0", "Basic [redacted]"},
      {"X-TOTP", "totp-845112", "[redacted]"},
      {"X-Mfa-Code", "mfa-77a1f0", "[redacted]"},
      {"X-One-Time-Code", "otc-9921ab", "[redacted]"},
      {"X-Api-Sig", "sig-1b2c3d", "[redacted]"},
      {"X-Hmac", "hmac-3d4e5f", "[redacted]"},
      {"X-Pin", "pin-556677", "[redacted]"},
      {"X-Client-Cert", "cert-7f8e9d", "[redacted]"},
      {"Bearer", "brr-0a0b0c", "[redacted]"},
      {"Accept-Language", "de-DE", "de-DE"},
      {"Cache-Control", "no-cache", "no-cache"},
      {"Referer", "https://ref.test/from", "https://ref.test/from"},
      {"X-Plain-Looking", "plain-looking-4e5f", "[redacted]"},
      {"Origin", "https://editor:origin-pw-71c2@shop.test", "https://editor:[redacted]@shop.test",
       "https://editor:********@shop.test", "origin-pw-71c2"},
  };
  FixtureServer server;
  server.serve("/", Response::html("<title>t</title><a href=\"/a\">a</a>"));
  server.serve("/a", Response::html("<title>a</title>"));
  quarnel::testing::TempDir dir("quarnel-secrets");
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {server.url("/")};
  config.threads = 1;
  for (const auto& c : cases) config.headers.emplace_back(c.name, c.value);
  auto id = block_on(service, service.start_crawl(config, std::nullopt, std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(*block_on(service, service.wait_for_crawl(*id)), CrawlState::finished);
  const fs::path file = *block_on(service, service.close_crawl(*id));

  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  auto pages = testing::stored_pages(file, server.base_url());
  ASSERT_EQ(pages.size(), 2u);
  const std::string bytes = testing::slurp(file) + testing::slurp(file.string() + "-wal");
  auto stored = store::peek_crawl_file(file);
  ASSERT_TRUE(stored);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool plain = std::string_view(c.recorded) == c.value;
    for (const auto& request : requests) EXPECT_EQ(request.header(c.name), c.value) << request.target;
    for (const auto& [path, page] : pages) {
      EXPECT_EQ(fetch::header_value(page.fetch.request_headers, c.name), c.recorded) << path;
    }
    if (!plain) {
      EXPECT_EQ(bytes.find(c.secret ? c.secret : c.value), std::string::npos) << "in the crawl file";
    }
    const auto kept = std::find_if(stored->config.headers.begin(), stored->config.headers.end(),
                                   [&](const auto& h) { return h.first == c.name; });
    ASSERT_NE(kept, stored->config.headers.end());
    EXPECT_EQ(kept->second, c.kept ? c.kept : plain ? c.value : core::kSecretMask);
  }

  auto reopened = store::CrawlFile::open(file);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(restore_crawl_secrets(dir / "data", **reopened));
  EXPECT_EQ((*reopened)->config().headers, config.headers);
  (void)(*reopened)->close();
}

}  // namespace
}  // namespace quarnel::service
