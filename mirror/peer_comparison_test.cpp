// The mirror beside wget, wget2 and httrack on one small loopback site:
// per option group the same wget words go to our parser and engine and to
// the peer, and the two output trees are compared file by file (SHA-256 of
// every file, and for pages whose bytes differ, their links). Every
// difference must be listed, with its reason, in
// mirror/testdata/peer_differences.tsv; any other fails the test.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fnmatch.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "mirror/engine_test_support.h"
#include "mirror/run_state.h"
#include "mirror/wget_parser.h"
#include "testing/eventually.h"
#include "testing/external_server.h"
#include "testing/fixture_server.h"
#include "testing/offline_links.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::page_links;
using quarnel::testing::TempDir;

std::string sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

struct Expected {
  std::string group, peer, kind, path;
};

std::vector<Expected> expected_differences() {
  std::vector<Expected> out;
  std::ifstream in(fs::path(QUARNEL_SOURCE_DIR) / "mirror/testdata/peer_differences.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() >= 4) out.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return out;
}

bool listed(const std::vector<Expected>& expected, const std::string& group, const std::string& peer,
            const std::string& kind, const std::string& path) {
  for (const Expected& e : expected) {
    bool group_matches = false;
    for (std::size_t start = 0; start <= e.group.size();) {
      const std::size_t bar = std::min(e.group.find('|', start), e.group.size());
      group_matches |= fnmatch(e.group.substr(start, bar - start).c_str(), group.c_str(), 0) == 0;
      start = bar + 1;
    }
    if (!group_matches) continue;
    if (fnmatch(e.peer.c_str(), peer.c_str(), 0) != 0) continue;
    if (fnmatch(e.kind.c_str(), kind.c_str(), 0) != 0) continue;
    if (fnmatch(e.path.c_str(), path.c_str(), 0) == 0) return true;
  }
  return false;
}

// A saved header block as both sides can agree on it: our header map holds
// names in lower case, and the Date line tells when each side asked.
std::string comparable_header_block(const std::string& bytes) {
  const std::size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return bytes;
  std::string head = bytes.substr(0, end + 2), out;
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::size_t at = 0; at < head.size();) {
    const std::size_t eol = head.find("\r\n", at) + 2;
    if (head.compare(at, 5, "date:") != 0) out += head.substr(at, eol - at);
    at = eol;
  }
  return out + bytes.substr(end + 2);
}

// Regular files below `root`, relative path to SHA-256.
std::map<std::string, std::string> tree(const fs::path& root, bool header_blocks = false) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string bytes = testing::read_file(e.path());
    if (header_blocks) bytes = comparable_header_block(bytes);
    out.emplace(fs::relative(e.path(), root).generic_string(), sha256(bytes));
  }
  return out;
}

// wget2 names a host's folder without its port; ours and wget's carry it.
void name_host_folders_with_port(const fs::path& root, std::uint16_t port) {
  if (!fs::exists(root)) return;
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory() && name.find(':') == std::string::npos && name.find('.') != std::string::npos) {
      fs::rename(e.path(), root / (name + ":" + std::to_string(port)));
    }
  }
}

// The differences between two trees, each as "kind<TAB>path".
std::vector<std::pair<std::string, std::string>> compare_trees(const fs::path& ours, const fs::path& theirs,
                                                                bool header_blocks) {
  const auto a = tree(ours, header_blocks), b = tree(theirs, header_blocks);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [path, hash] : a) {
    auto other = b.find(path);
    if (other == b.end()) {
      out.emplace_back("only_ours", path);
    } else if (other->second != hash) {
      const bool page = path.ends_with(".html") || path.ends_with(".htm") || path.ends_with(".HTML");
      if (!page || page_links(testing::read_file(ours / path)) != page_links(testing::read_file(theirs / path))) {
        out.emplace_back(page ? "links" : "content", path);
      }
    }
  }
  for (const auto& [path, hash] : b) {
    if (!a.contains(path)) out.emplace_back("only_peer", path);
  }
  return out;
}

bool peer_available(const std::string& program) { return quarnel::testing::program_available(program); }

class PeerComparison : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new TempDir("mirror-peer-site");
    quarnel::testing::NginxOptions options;
    options.docroot = site_->path();
    options.etag = true;
    options.access_log = true;
    options.also_listen = {"127.0.0.2"};
    options.server_extra =
        "    location = /old { return 301 /a/page1.html; }\n"
        "    location /auth/ { auth_basic \"q\"; auth_basic_user_file @DIR@/htpasswd; }\n";
    auto started = quarnel::testing::start_nginx(options);
    if (!started) {
      start_error_ = new std::string(started.error());
      return;
    }
    nginx_ = started->release();
    std::ofstream(nginx_->dir() / "htpasswd") << "user:{PLAIN}secret\n";
    write_site(site_->path(), nginx_->port());
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete site_;
    delete start_error_;
    nginx_ = nullptr;
  }
  void SetUp() override {
    if (start_error_ && start_error_->find("is not installed") == std::string::npos) FAIL() << *start_error_;
    QUARNEL_NEEDS_ORACLE(nginx_ != nullptr, "nginx", quarnel::testing::apt_install("nginx-light"));
    QUARNEL_NEEDS_ORACLE(peer_available("wget"), "wget", quarnel::testing::apt_install("wget"));
  }

  static void write_site(const fs::path& root, std::uint16_t port) {
    const auto put = [&](const std::string& path, const std::string& text) {
      fs::create_directories((root / path).parent_path());
      std::ofstream(root / path, std::ios::binary) << text;
    };
    const std::string other = "http://127.0.0.2:" + std::to_string(port);
    put("index.html",
        "<html><head><title>Home</title><link rel=\"stylesheet\" href=\"style.css\">"
        "<script src=\"js/app.js\"></script></head><body>\n"
        "<a href=\"a/page1.html\">p1</a> <a href=\"a/b/page2.html\">p2</a> <a href=\"c/page3.html\">p3</a>\n"
        "<a href=\"list?page=2\">q</a> <a href=\"files/doc.pdf\">pdf</a> <a href=\"files/notes.txt\">txt</a>\n"
        "<a href=\"UPPER/Mixed.HTML\">mixed</a> <a href=\"private/secret.html\">private</a>\n"
        "<a href=\"old\">old</a> <a href=\"gone.html\">gone</a> <a href=\"" + other + "/other/x.html\">other</a>\n"
        "<a href=\"auth/in.html\">auth</a> <img src=\"img/logo.png\"></body></html>\n");
    put("a/page1.html", "<a href=\"../index.html\">home</a><a href=\"b/page2.html\">p2</a>"
                        "<img src=\"../img/logo.png\"><a href=\"deep/d1.html\">deep</a>\n");
    put("a/deep/d1.html", "<a href=\"d2.html\">d2</a>\n");
    put("a/deep/d2.html", "<a href=\"d3.html\">d3</a>\n");
    put("a/deep/d3.html", "<p>bottom</p>\n");
    put("a/b/page2.html", "<a href=\"../../c/page3.html\">p3</a><a href=\"/a/page1.html\">p1</a>\n");
    put("c/page3.html", "<a href=\"/\">root</a><a href=\"" + other + "/other/x.html\">x</a>\n");
    put("other/x.html", "<a href=\"/c/page3.html\">back</a>\n");
    put("style.css", "body{background:url(img/bg.png)}\n");
    put("img/logo.png", std::string("\x89PNG logo", 9));
    put("img/bg.png", std::string("\x89PNG bg", 7));
    put("js/app.js", "var app = 1;\n");
    put("files/doc.pdf", "%PDF-1.4 tiny\n");
    put("files/notes.txt", "notes\n");
    put("files/big.bin", std::string(200 * 1024, 'b'));
    put("UPPER/Mixed.HTML", "<a href=\"../files/notes.txt\">n</a>\n");
    put("private/secret.html", "<p>secret</p>\n");
    put("auth/in.html", "<p>inside</p>\n");
    put("list", "<a href=\"c/page3.html\">p3</a>\n");
    put("robots.txt", "User-agent: *\nDisallow: /private/\n");
  }

  static std::string url(const std::string& path) { return nginx_->url(path); }

  // The access log once every request answered so far is in it, without
  // the lines this asks for itself. The server writes a request's line
  // after its answer has gone, so a client that has ended may be ahead of
  // the log; the one worker logs each request before it takes the next, so
  // the line of a request sent now comes after all of theirs.
  static std::string settled_log() {
    static int marks = 0;
    const std::string mark = "/log-settled-" + std::to_string(++marks);
    (void)quarnel::testing::run_program({"wget", "-q", "-O", "/dev/null", url(mark)});
    const fs::path log = nginx_->dir() / "access.log";
    std::string text;
    EXPECT_TRUE(quarnel::testing::eventually([&] {
      text = testing::read_file(log);
      return text.find("\"GET " + mark + " ") != std::string::npos;
    })) << "the access log never showed " << mark;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
      const std::string_view line(text.data() + at, end - at);
      if (line.find("\"GET /log-settled-") == std::string_view::npos) out += line;
      at = end;
    }
    return out;
  }
  static std::string host_folder() { return "127.0.0.1:" + std::to_string(nginx_->port()); }

  // Our mirror with the same words as the peer's.
  static void run_ours(std::vector<std::string> words, const fs::path& out) {
    words.insert(words.end(), {"-P", out.string()});
    auto flags = parse_wget_flags(words);
    ASSERT_TRUE(flags) << flags.error().to_string();
    testing::mirror_once(flags->options);
  }

  static quarnel::testing::ProgramRun run_peer(const std::string& peer, std::vector<std::string> words,
                                               const fs::path& out) {
    std::vector<std::string> argv{peer, "-nv"};
    if (peer == "wget2") argv.insert(argv.end(), {"--no-config", "--max-threads=1"});
    argv.insert(argv.end(), words.begin(), words.end());
    argv.insert(argv.end(), {"-P", out.string()});
    auto run = quarnel::testing::run_program(argv);
    EXPECT_TRUE(run.ok());
    return run.ok() ? *run : quarnel::testing::ProgramRun{};
  }

  // Mirrors with `words` on both sides and checks every difference.
  static void compare(const std::string& group, const std::string& peer, const std::vector<std::string>& words) {
    if (!peer_available(peer)) {
      QUARNEL_NEEDS_ORACLE(false, peer, quarnel::testing::apt_install(peer));
      return;
    }
    TempDir ours("mirror-ours"), theirs("mirror-peer");
    run_ours(words, ours.path());
    auto run = run_peer(peer, words, theirs.path());
    if (peer == "wget2") name_host_folders_with_port(theirs.path(), nginx_->port());
    const auto expected = expected_differences();
    for (const auto& [kind, path] : compare_trees(ours.path(), theirs.path(), group == "save_headers")) {
      std::string shown;
      if (kind == "links") {
        for (const auto& l : page_links(testing::read_file(ours.path() / path))) shown += " " + l;
        shown += "\n  peer's:";
        for (const auto& l : page_links(testing::read_file(theirs.path() / path))) shown += " " + l;
      }
      EXPECT_TRUE(listed(expected, group, peer, kind, path))
          << group << " vs " << peer << ": " << kind << " " << path << "\n  ours:" << shown;
    }
  }

  static TempDir* site_;
  static quarnel::testing::ExternalServer* nginx_;
  static std::string* start_error_;
};

TempDir* PeerComparison::site_ = nullptr;
quarnel::testing::ExternalServer* PeerComparison::nginx_ = nullptr;
std::string* PeerComparison::start_error_ = nullptr;

struct Group {
  std::string name;
  std::vector<std::string> words;  // the start URL's path last, replaced by its URL
  std::vector<std::string> peers = {"wget"};
};

const std::vector<Group>& option_groups() {
  static const std::vector<Group> groups = {
      {"recursive", {"-r", "-l", "2", "/"}, {"wget", "wget2"}},
      {"level1", {"-r", "-l", "1", "/"}},
      {"mirror", {"-m", "/"}, {"wget", "wget2"}},
      {"requisites", {"-r", "-l", "1", "-p", "/"}},
      {"convert", {"-m", "-p", "-k", "/"}, {"wget", "wget2"}},
      {"backup", {"-m", "-k", "-K", "/"}},
      {"extension", {"-m", "-E", "/"}},
      {"offline", {"-m", "-p", "-k", "-E", "-np", "/"}},
      {"no_parent", {"-r", "-np", "/a/page1.html"}},
      {"no_host_dirs", {"-m", "-nH", "/"}},
      {"no_dirs", {"-m", "-nd", "/"}},
      {"cut_dirs", {"-m", "-nH", "--cut-dirs=1", "/"}},
      {"accept", {"-m", "-A", "*.png,*.html", "/"}},
      {"reject", {"-m", "-R", "*.pdf,notes.txt", "/"}},
      {"regex", {"-m", "--accept-regex", "/(a|c)/|/$", "--reject-regex", "deep", "/"}},
      {"directories", {"-m", "-I", "/a,/c", "-X", "/a/deep", "/"}},
      {"domains", {"-m", "-H", "-D", "127.0.0.2", "/"}},
      {"span_hosts", {"-r", "-l", "1", "-H", "/"}},
      {"restrict_windows", {"-m", "--restrict-file-names=windows", "/"}},
      {"restrict_lower", {"-m", "--restrict-file-names=lowercase", "/"}},
      {"default_page", {"-m", "--default-page=home.html", "/"}},
      {"robots_off", {"-m", "-e", "robots=off", "/"}},
      {"content_on_error", {"-r", "-l", "1", "--content-on-error", "/"}},
      {"auth", {"-r", "-l", "1", "--http-user=user", "--http-password=secret", "/"}},
      {"quota", {"-m", "-Q", "1k", "/"}},
      {"save_headers", {"-r", "-l", "1", "--save-headers", "/"}},
  };
  return groups;
}

TEST_F(PeerComparison, OptionGroups) {
  for (const Group& group : option_groups()) {
    std::vector<std::string> words = group.words;
    words.back() = url(words.back());
    for (const std::string& peer : group.peers) {
      SCOPED_TRACE(group.name + " vs " + peer);
      compare(group.name, peer, words);
    }
  }
}

// A second -N run asks conditionally and keeps every file, as wget's does.
TEST_F(PeerComparison, TimestampingSecondRunChangesNothing) {
  TempDir ours("mirror-ours"), theirs("mirror-peer");
  const std::vector<std::string> words{"-m", url("/")};
  run_ours(words, ours.path());
  run_peer("wget", words, theirs.path());
  const auto before_ours = tree(ours.path()), before_theirs = tree(theirs.path());
  const std::size_t log_size = settled_log().size();
  run_ours(words, ours.path());
  const std::string ours_log = settled_log().substr(log_size);
  run_peer("wget", words, theirs.path());
  const std::string theirs_log = settled_log().substr(log_size + ours_log.size());
  const auto without_state = [](std::map<std::string, std::string> files) {
    files.erase(".quarnel-mirror.json");  // records the run, not a mirrored file
    return files;
  };
  EXPECT_EQ(without_state(tree(ours.path())), without_state(before_ours));
  EXPECT_EQ(tree(theirs.path()), before_theirs);
  // Neither downloads a changed page again: no 200 answer carries a page.
  const std::regex fetched_page(R"re("GET [^ ]*\.html HTTP/1\.1" 200 )re");
  EXPECT_FALSE(std::regex_search(ours_log, fetched_page)) << ours_log;
  EXPECT_FALSE(std::regex_search(theirs_log, fetched_page)) << theirs_log;
}

// -c continues a cut download with a Range request, as wget does: wget
// its cut local copy, ours its own part file, which names the version it
// holds (the server's strong tag), so that only the rest of that version
// is asked for. A cut copy that nothing describes is of a version nothing
// proves: wget continues it all the same, ours asks for the whole file.
TEST_F(PeerComparison, ContinueAnInterruptedDownload) {
  TempDir ours("mirror-ours"), theirs("mirror-peer"), found("mirror-found");
  const fs::path served = site_->path() / "files/big.bin";
  const std::string whole = testing::read_file(served);
  // -x: wget saves a single URL without host folders unless told; ours always makes them.
  const std::vector<std::string> words{"-c", "-x", url("/files/big.bin")};
  // The file's tag, as a download of ours records it.
  run_ours(words, found.path());
  const auto state = read_state_text(testing::read_file(found.path() / std::string(kStateFileName)));
  ASSERT_TRUE(state && state->files.size() == 1 && state->files[0].etag);
  fs::remove(found.path() / std::string(kStateFileName));
  for (const TempDir* dir : {&found, &theirs}) {
    const fs::path cut = dir->path() / host_folder() / "files/big.bin";
    fs::create_directories(cut.parent_path());
    std::ofstream(cut, std::ios::binary) << whole.substr(0, 1000);
    fs::last_write_time(cut, fs::last_write_time(served));
  }
  const std::string part = part_file_path(*core::Url::parse(url("/files/big.bin")));
  fs::create_directories((ours.path() / part).parent_path());
  std::ofstream(ours.path() / part, std::ios::binary) << whole.substr(0, 1000);
  PartHash written;
  written.add(whole.substr(0, 1000));
  ASSERT_TRUE(write_part_validator(core::fs::ConfinedFolder::open(ours.path()).value(), part,
                                   {state->files[0].etag, std::nullopt, whole.size()}, written));
  std::size_t log_size = settled_log().size();
  run_ours(words, ours.path());
  run_peer("wget", words, theirs.path());
  EXPECT_EQ(testing::read_file(ours.path() / host_folder() / "files/big.bin"), whole);
  EXPECT_EQ(testing::read_file(theirs.path() / host_folder() / "files/big.bin"), whole);
  std::string requests = settled_log().substr(log_size);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 2) << requests;
  EXPECT_EQ(std::regex_search(requests, std::regex(" 206 ")), true) << requests;
  EXPECT_FALSE(std::regex_search(requests, std::regex("\" 200 "))) << requests;

  log_size = settled_log().size();
  run_ours(words, found.path());
  EXPECT_EQ(testing::read_file(found.path() / host_folder() / "files/big.bin"), whole);
  requests = settled_log().substr(log_size);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1) << requests;
  EXPECT_TRUE(std::regex_search(requests, std::regex("\" 200 "))) << requests;
}

// The request headers both send for the same options.
TEST(PeerRequests, HeadersAgentRefererCredentialsAndCookies) {
  QUARNEL_NEEDS_ORACLE(peer_available("wget"), "wget", quarnel::testing::apt_install("wget"));
  QUARNEL_NEEDS_ORACLE(peer_available("curl"), "curl", quarnel::testing::apt_install("curl"));
  quarnel::testing::FixtureServer server;
  server.serve("/login", quarnel::testing::Response::text(200, "ok").header("Set-Cookie", "session=abc; Path=/"));
  server.serve("/page", quarnel::testing::Response::text(200, "page"));
  TempDir dir;
  const fs::path jar = dir / "cookies.txt";
  quarnel::testing::oracle_output({"curl", "-s", "-o", "/dev/null", "-c", jar.string(), server.url("/login")});
  const std::vector<std::string> words{"--header", "X-Test: 1", "-U", "Agent/1.0", "--referer", "http://ref.test/",
                                       "--http-user", "user", "--http-password", "pw", "--auth-no-challenge",
                                       "--load-cookies", jar.string(), server.url("/page")};
  std::vector<std::string> ours_words = words;
  // --auth-no-challenge is how wget sends Basic credentials up front, as we always do.
  ours_words.erase(std::find(ours_words.begin(), ours_words.end(), "--auth-no-challenge"));
  ours_words.insert(ours_words.end(), {"-P", (dir / "ours").string()});
  auto flags = parse_wget_flags(ours_words);
  ASSERT_TRUE(flags) << flags.error().to_string();
  testing::mirror_once(flags->options);
  auto wget_words = words;
  wget_words.insert(wget_words.begin(), "wget");
  wget_words.insert(wget_words.end(), {"-P", (dir / "wget").string()});
  (void)quarnel::testing::run_program(wget_words);
  auto requests = server.requests_for("/page");
  ASSERT_EQ(requests.size(), 2u);
  for (const char* name : {"X-Test", "User-Agent", "Referer", "Authorization", "Cookie"}) {
    EXPECT_EQ(requests[0].header(name), requests[1].header(name)) << name;
  }
  EXPECT_EQ(requests[0].header("Cookie"), "session=abc");
}

// Request pacing: -w spaces the requests, and --random-wait spreads them
// between half and one and a half times; --limit-rate holds a download to
// its rate. A loaded machine only lengthens a run, so its whole time shows
// a wait left out; the server's log, to the millisecond, shows one doubled
// by the shortest space, which a load would have to lengthen by half a
// second to move outside.
TEST_F(PeerComparison, WaitAndLimitRate) {
  const auto spaces_of = [](const std::string& log_text) {
    std::vector<double> times, spaces;
    std::istringstream lines(log_text);
    for (std::string line; std::getline(lines, line);) times.push_back(std::stod(line));
    for (std::size_t i = 1; i < times.size(); ++i) spaces.push_back(times[i] - times[i - 1]);
    return spaces;
  };
  const fs::path log = nginx_->dir() / "times.log";
  for (const bool random : {false, true}) {
    for (std::string_view side : {"ours", "wget"}) {
      TempDir out;
      std::vector<std::string> words{"-r", "-l", "1", "-w", "1", "-e", "robots=off", "-R", "*.png,*.pdf,*.txt",
                                     url("/a/page1.html")};
      if (random) words.insert(words.begin(), "--random-wait");
      const auto at = fs::file_size(log);
      const auto start = std::chrono::steady_clock::now();
      if (side == "ours") {
        run_ours(words, out.path());
      } else {
        run_peer("wget", words, out.path());
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const std::string requests = testing::read_file(log).substr(at);
      const std::vector<double> spaces = spaces_of(requests);
      ASSERT_GE(spaces.size(), 2u) << side << "\n" << requests;
      const double shortest = *std::min_element(spaces.begin(), spaces.end());
      EXPECT_GE(seconds, static_cast<double>(spaces.size()) * (random ? 0.5 : 1.0) * 0.9)
          << side << (random ? " random" : "") << "\n" << requests;
      EXPECT_LT(shortest, (random ? 1.5 : 1.0) + 0.5) << side << (random ? " random" : "") << "\n" << requests;
    }
  }
  // 200 KiB at 100 KiB/s takes about two seconds on both sides.
  std::vector<double> took;
  for (std::string_view side : {"ours", "wget"}) {
    TempDir out;
    const std::vector<std::string> words{"--limit-rate=100k", url("/files/big.bin")};
    const auto start = std::chrono::steady_clock::now();
    if (side == "ours") {
      run_ours(words, out.path());
    } else {
      run_peer("wget", words, out.path());
    }
    took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // A load only lengthens a download: wget's start under load leaves ours
  // room, and ours, paced against the clock, makes up a late wake-up.
  EXPECT_LE(took[0], took[1] + 0.75) << "ours " << took[0] << " s, wget " << took[1] << " s";
  EXPECT_GE(took[0], 1.5);
}

// httrack's copy and ours browse offline: every saved page's link reaches a
// saved file or is an absolute URL.
TEST_F(PeerComparison, OfflineCopiesResolveEveryLink) {
  QUARNEL_NEEDS_ORACLE(peer_available("httrack"), "httrack", quarnel::testing::apt_install("httrack"));
  TempDir ours("mirror-ours"), theirs("mirror-httrack");
  run_ours({"-m", "-p", "-k", "-E", "-np", url("/")}, ours.path());
  auto run = quarnel::testing::run_program({"httrack", url("/"), "-O", theirs.path().string(), "-q", "-%v0",
                                            "-s0", "-r6", "-c1"});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(quarnel::testing::dangling_offline_links(ours.path()), std::vector<std::string>{});
  EXPECT_EQ(quarnel::testing::dangling_offline_links(theirs.path()), std::vector<std::string>{});
}

// A self-signed TLS host: refused by both without --no-check-certificate,
// mirrored by both with it.
TEST(PeerTls, SelfSignedHost) {
  QUARNEL_NEEDS_ORACLE(peer_available("wget"), "wget", quarnel::testing::apt_install("wget"));
  QUARNEL_NEEDS_ORACLE(peer_available("openssl"), "openssl", quarnel::testing::apt_install("openssl"));
  TempDir dir("mirror-tls");
  quarnel::testing::oracle_output({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                   (dir / "key.pem").string(), "-out", (dir / "cert.pem").string(), "-days", "2",
                                   "-subj", "/CN=127.0.0.1"});
  dir.write("www/index.html", "<a href=\"page.html\">p</a>");
  dir.write("www/page.html", "<p>page</p>");
  quarnel::testing::NginxOptions options;
  options.docroot = dir / "www";
  options.tls_certificate = dir / "cert.pem";
  options.tls_key = dir / "key.pem";
  auto nginx = quarnel::testing::start_nginx(options);
  QUARNEL_NEEDS_SERVER(nginx, "nginx", "nginx-light");
  const std::string url = "https://127.0.0.1:" + std::to_string((*nginx)->port()) + "/";
  const std::string host = "127.0.0.1:" + std::to_string((*nginx)->port());
  for (bool check : {true, false}) {
    // -t 1: a refused certificate is a send error, which is retried like any other.
    std::vector<std::string> words{"-r", "-l", "1", "-t", "1", url};
    if (!check) words.insert(words.begin(), "--no-check-certificate");
    TempDir ours("mirror-ours"), theirs("mirror-peer");
    std::vector<std::string> ours_words = words;
    ours_words.insert(ours_words.end(), {"-P", ours.path().string()});
    auto flags = parse_wget_flags(ours_words);
    ASSERT_TRUE(flags);
    auto run = testing::mirror_once(flags->options);
    std::vector<std::string> argv{"wget", "-nv"};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.insert(argv.end(), {"-P", theirs.path().string()});
    (void)quarnel::testing::run_program(argv);
    EXPECT_EQ(fs::exists(ours.path() / host / "page.html"), !check) << check;
    EXPECT_EQ(fs::exists(theirs.path() / host / "page.html"), !check) << check;
    if (check) {
      EXPECT_EQ(run.report().files_failed, 1u);
    }
  }
}

// Through an HTTP proxy both mirrors reach the site (the proxy's Via header
// shows at the server); through a SOCKS proxy, which wget cannot use, ours does.
TEST(PeerProxies, HttpAndSocks) {
  QUARNEL_NEEDS_ORACLE(peer_available("wget"), "wget", quarnel::testing::apt_install("wget"));
  quarnel::testing::FixtureServer server;
  server.serve("/", quarnel::testing::Response::html("<a href=\"/p\">p</a>"));
  server.serve("/p", quarnel::testing::Response::text(200, "p"));
  auto tinyproxy = quarnel::testing::start_tinyproxy();
  QUARNEL_NEEDS_SERVER(tinyproxy, "tinyproxy", "tinyproxy");
  auto socks = quarnel::testing::start_microsocks();
  QUARNEL_NEEDS_SERVER(socks, "microsocks", "microsocks");
  TempDir dir;
  const std::vector<std::string> words{"-r", "-e", "robots=off", server.url("/")};
  auto ours_with = [&](const std::string& proxy, const std::string& name) {
    std::vector<std::string> w = words;
    w.insert(w.end(), {"-P", (dir / name).string()});
    auto flags = parse_wget_flags(w);
    flags->options.proxy = proxy;
    return testing::mirror_once(flags->options).report().files_saved;
  };
  EXPECT_EQ(ours_with((*tinyproxy)->base_url(), "ours-http"), 2u);
  std::vector<std::string> argv{"wget", "-nv", "-e", "use_proxy=on", "-e", "http_proxy=" + (*tinyproxy)->base_url()};
  argv.insert(argv.end(), words.begin(), words.end());
  argv.insert(argv.end(), {"-P", (dir / "wget-http").string()});
  (void)quarnel::testing::run_program(argv);
  auto requests = server.requests_for("/p");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].header("Via")) << "ours did not go through the proxy";
  EXPECT_TRUE(requests[1].header("Via")) << "wget did not go through the proxy";
  EXPECT_EQ(ours_with("socks5h://" + (*socks)->host(), "ours-socks"), 2u);
  EXPECT_EQ(server.requests_for("/p").size(), 3u);
}

}  // namespace
}  // namespace quarnel::mirror
