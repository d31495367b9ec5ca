/*
 * Pins what the link filter decides for tables of URLs, comparing both the kind of decision and
 * the exact reason text. A typical test changes a few default options, builds a filter from them
 * and the seeds, and hands it rows that carry the flags of check_link with the expected outcome. A
 * URL that breaks several rules still reports one reason, so such rows also fix the order in which
 * the rules are tried. The other tests cover the naming and pattern helpers, the set-up errors,
 * and roots added while other threads are checking links.
 */
#include "mirror/filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace quarnel::mirror {
namespace {

using Kind = LinkDecision::Kind;

// A URL that does not parse is recorded as a failure but does not stop the test: the caller goes
// on with a default Url, so later failures in the same test may only follow from this one.
core::Url url(std::string_view text) {
  auto parsed = core::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : core::Url();
}

// Applies `change` to the default options before the filter is created, so a test states only what
// differs. The default seed makes "site" the one allowed host, which is why the tables use that
// name for links that stay on the host.
LinkFilter filter_for(const std::function<void(MirrorOptions&)>& change,
                      std::vector<std::string> seeds = {"https://site/"}) {
  MirrorOptions options = MirrorOptions::defaults();
  change(options);
  std::vector<core::Url> parsed;
  for (const std::string& seed : seeds) parsed.push_back(url(seed));
  auto filter = LinkFilter::create(options, parsed);
  // The message is read only when the check fails, so error() is not called on a good result.
  // ASSERT_TRUE cannot stand here, because it needs a function that returns void.
  EXPECT_TRUE(filter) << filter.error().message;
  // The filter owns its growing sets through a unique_ptr, so it can be moved out of the result
  // but not copied.
  return std::move(*filter);
}

// One table row. The three flags stand in the order of check_link's parameters and rows fill them
// by position, so reordering these fields would silently swap their meaning.
struct Check {
  const char* url;
  bool requisite;
  bool seed;
  bool relative;
  LinkDecision expected;
};

// Each name belongs to one column of a row: requisite, seed, relative. As all three are plain
// true, the compiler does not notice one put in the wrong column.
constexpr bool kReq = true, kSeed = true, kRel = true;

LinkDecision skip(std::string_view why) {
  return LinkDecision::skip(why);
}
const LinkDecision kFollow = LinkDecision::follow();
const LinkDecision kTraverse = LinkDecision::traversal_only();

// Kind and reason are compared apart, so a skip for the wrong rule fails as well. Follow and
// traversal-only decisions carry an empty reason, which lets the same comparison serve them.
void expect_checks(const LinkFilter& filter, std::initializer_list<Check> checks) {
  for (const Check& c : checks) {
    const LinkDecision got = filter.check_link(url(c.url), c.requisite, c.seed, c.relative);
    EXPECT_EQ(got.kind, c.expected.kind) << c.url << " (" << got.reason << ")";
    EXPECT_EQ(got.reason, c.expected.reason) << c.url;
  }
}

TEST(CheckLink, SchemesAndHosts) {
  expect_checks(filter_for([](auto&) {}),
                {
                    {"mailto:a@site", false, false, false, skip(reason::kUnsupportedScheme)},
                    {"ftp://site/", false, false, false, skip(reason::kUnsupportedScheme)},
                    {"ftp://site/", false, kSeed, false, skip(reason::kUnsupportedScheme)},
                    {"data:text/plain,x", kReq, false, false, skip(reason::kUnsupportedScheme)},
                    {"https://sub.site/", false, false, false, skip(reason::kDifferentHost)},
                    {"http://site:8080/", false, false, false, skip(reason::kDifferentHost)},
                    {"http://site:80/", false, false, false, kFollow},
                    {"http://SITE/a", false, false, false, kFollow},
                    {"https://othersite/", kReq, false, false, skip(reason::kDifferentHost)},
                    {"https://othersite/", false, kSeed, false, kFollow},
                });
  // A domain entry matches the host itself or a suffix after a dot, so "site" covers cdn2.site but
  // not mysite. The excluded entry is trimmed, lowercased and loses its leading dot; it wins over
  // the allowed "site", even for requisites, though not for a seed.
  expect_checks(filter_for([](auto& o) {
                  o.span_hosts = true;
                  o.domains = {"site"};
                  o.exclude_domains = {" .CDN.site "};
                }),
                {
                    {"https://cdn2.site/", false, false, false, kFollow},
                    {"https://othersite/", false, false, false, skip(reason::kDomainNotAllowed)},
                    {"https://mysite/", false, false, false, skip(reason::kDomainNotAllowed)},
                    {"https://img.cdn.site/", false, false, false, skip(reason::kExcludedDomain)},
                    {"https://cdn.site/", kReq, false, false, skip(reason::kExcludedDomain)},
                    {"https://cdn.site/", false, kSeed, false, kFollow},
                });
  // With no domain list, span_hosts puts no limit on the host.
  expect_checks(filter_for([](auto& o) { o.span_hosts = true; }),
                {{"https://anything.example/", false, false, false, kFollow}});
}

TEST(CheckLink, SeedsPassEverythingButSchemeAndRejectRegex) {
  const LinkFilter filter = filter_for(
      [](auto& o) {
        o.accept = {"*.pdf"};
        o.include_directories = {"docs"};
        o.no_parent = true;
        o.relative_only = true;
        o.accept_regex = "nomatch";
        o.reject_regex = "\\.zip";
      },
      {"https://site/a/b/"});
  // The first URL breaks five rules at once: it lies outside /a/b/ and outside /docs, is an
  // absolute link, and matches neither accept_regex nor *.pdf. Following it shows that a seed is
  // exempt from each of them.
  expect_checks(filter,
                {
                    {"https://site/x/page.html", false, kSeed, false, kFollow},
                    {"https://site/f.zip", false, kSeed, false, skip(reason::kMatchesRejectRegex)},
                });
}

TEST(CheckLink, RequisitesSkipTheFolderAndRelativeRules) {
  const LinkFilter filter = filter_for(
      [](auto& o) {
        o.no_parent = true;
        o.relative_only = true;
        o.include_directories = {"/a/b"};
        o.recursive = true;
        o.reject = {"*.gif"};
      },
      {"https://site/a/b/"});
  // The PNG is absolute and outside both the root and the included folder, yet passes as a
  // requisite; the reject list still stops the GIF. As an ordinary relative link the same GIF
  // breaks the parent, include and reject rules, and the parent rule is the one reported.
  expect_checks(
      filter, {
                  {"https://site/img/x.png", kReq, false, false, kFollow},
                  {"https://site/img/x.gif", kReq, false, false, skip(reason::kMatchesRejectList)},
                  {"https://site/img/x.gif", false, false, kRel, skip(reason::kOutsideParent)},
                  {"https://site/a/b/x.html", false, false, false, skip(reason::kAbsoluteLink)},
                  {"https://site/a/b/x.html", false, false, kRel, kFollow},
              });
}

TEST(CheckLink, AcceptAndRejectLists) {
  const auto lists = [](bool recursive, bool ignore_case) {
    return filter_for([=](auto& o) {
      // An entry may hold several patterns separated by commas, and blanks around a pattern are
      // dropped, so these two entries become three patterns.
      o.accept = {"*.jpg,*.png", " pdf "};
      o.recursive = recursive;
      o.ignore_case = ignore_case;
    });
  };
  EXPECT_EQ(lists(false, false).accept(), (std::vector<std::string>{"*.jpg", "*.png", "pdf"}));
  // "pdf" has no wildcard and works as a suffix, matching report.pdf but not report.PDF while case
  // counts. A glob must reach the end of the name, so photo.jpg.html is not a *.jpg. /docs/ has no
  // file name for the list to judge and is followed.
  expect_checks(
      lists(false, false),
      {
          {"https://site/report.PDF", false, false, false, skip(reason::kNotInAcceptList)},
          {"https://site/report.pdf", false, false, false, kFollow},
          {"https://site/photo.jpg", false, false, false, kFollow},
          {"https://site/photo.jpg.html", false, false, false, skip(reason::kNotInAcceptList)},
          {"https://site/docs/", false, false, false, kFollow},
      });
  expect_checks(lists(false, true), {{"https://site/report.PDF", false, false, false, kFollow},
                                     {"https://site/PHOTO.JPG", false, false, false, kFollow}});

  const LinkFilter recursive = filter_for([](auto& o) {
    o.accept = {"*.pdf"};
    o.recursive = true;
  });
  // In a recursive job, a page outside the accept list is still read for its links if its name
  // looks like HTML; "about", with no extension, counts as such. A PNG does not, and a requisite
  // gets no such exception, so both are skipped.
  expect_checks(
      recursive,
      {
          {"https://site/docs/index.html", false, false, false, kTraverse},
          {"https://site/docs/list.php", false, false, false, kTraverse},
          {"https://site/docs/about", false, false, false, kTraverse},
          {"https://site/docs/", false, false, false, kFollow},
          {"https://site/docs/a.png", false, false, false, skip(reason::kNotInAcceptList)},
          {"https://site/docs/index.html", kReq, false, false, skip(reason::kNotInAcceptList)},
      });
  // The same page is skipped outright when the job is not recursive, as its links would not be
  // followed further.
  expect_checks(
      filter_for([](auto& o) { o.accept = {"*.pdf"}; }),
      {{"https://site/docs/index.html", false, false, false, skip(reason::kNotInAcceptList)}});
  expect_checks(filter_for([](auto& o) {
                  // Both lists match a.gif, so the reason shows that the reject list is tried
                  // before the accept list.
                  o.reject = {"*.gif"};
                  o.accept = {"*.gif"};
                }),
                {{"https://site/a.gif", false, false, false, skip(reason::kMatchesRejectList)}});
  // A suffix is an extension and a whole name alike.
  expect_checks(
      filter_for([](auto& o) {
        // The query is no part of the name, so logo.png?x=1 is rejected like logo.png, while a.png
        // shares only the extension and passes.
        o.reject = {"logo.png", ".css"};
      }),
      {{"https://site/img/logo.png", false, false, false, skip(reason::kMatchesRejectList)},
       {"https://site/s/main.css", false, false, false, skip(reason::kMatchesRejectList)},
       {"https://site/img/logo.png?x=1", false, false, false, skip(reason::kMatchesRejectList)},
       {"https://site/img/a.png", false, false, false, kFollow}});
}

TEST(CheckLink, DirectoryLists) {
  // "docs" is read as /docs and covers every depth below it. The URL /docs without a final slash
  // names a file in the top folder, whose directory is the empty text, so it is not included.
  expect_checks(
      filter_for([](auto& o) { o.include_directories = {"docs"}; }),
      {
          {"https://site/docs/a.html", false, false, false, kFollow},
          {"https://site/docs/x/y/z.html", false, false, false, kFollow},
          {"https://site/blog/a.html", false, false, false, skip(reason::kDirectoryNotIncluded)},
          {"https://site/index.html", false, false, false, skip(reason::kDirectoryNotIncluded)},
          {"https://site/docs", false, false, false, skip(reason::kDirectoryNotIncluded)},
      });
  // The pattern is anchored at the start of the path: it takes in /private and /privately with the
  // folders below, but not a "private" folder under /public.
  expect_checks(
      filter_for([](auto& o) { o.exclude_directories = {"/private*"}; }),
      {
          {"https://site/private/a.html", false, false, false, skip(reason::kDirectoryExcluded)},
          {"https://site/privately/x/b.html", false, false, false,
           skip(reason::kDirectoryExcluded)},
          {"https://site/public/private/c.html", false, false, false, kFollow},
      });
  expect_checks(
      filter_for([](auto& o) {
        // The '*' needs a folder below docs, so /docs/api/ref is included and /docs itself is not.
        // ignore_case reaches the directory lists too.
        o.include_directories = {"/Docs/*"};
        o.ignore_case = true;
      }),
      {{"https://site/docs/api/ref/a.html", false, false, false, kFollow},
       {"https://site/docs/a.html", false, false, false, skip(reason::kDirectoryNotIncluded)}});
}

TEST(CheckLink, NoParentAndRoots) {
  LinkFilter filter = filter_for(
      [](auto& o) {
        o.no_parent = true;
        o.span_hosts = true;
      },
      {"https://site/a/b/"});
  // no_parent limits a host only by that host's own roots. othersite has none, so with span_hosts
  // on its pages pass wherever they lie.
  expect_checks(filter,
                {
                    {"https://site/a/c.html", false, false, false, skip(reason::kOutsideParent)},
                    {"https://site/a/b/c.html", false, false, false, kFollow},
                    {"https://othersite/x.html", false, false, false, kFollow},
                });
  // The root is the page's folder, /a/other/, not the page itself, so deeper pages under it now
  // pass although they lie outside the seed's /a/b/.
  filter.add_root(url("https://site/a/other/page.html"));
  expect_checks(filter, {{"https://site/a/other/x/y.html", false, false, false, kFollow}});

  const LinkFilter guide =
      filter_for([](auto& o) { o.no_parent = true; }, {"https://site/docs/guide/intro.html"});
  EXPECT_TRUE(guide.has_allowed_host("site"));
  // The root keeps its final slash, and that decides the last row below: /docs/guide does not
  // start with /docs/guide/ and counts as outside.
  EXPECT_EQ(guide.roots_of("site"), std::vector<std::string>{"/docs/guide/"});
  expect_checks(
      guide,
      {
          {"https://site/docs/guide/a.html", false, false, false, kFollow},
          {"https://site/docs/guide/x/y.html", false, false, false, kFollow},
          {"https://site/docs/other.html", false, false, false, skip(reason::kOutsideParent)},
          {"https://site/docs/guide", false, false, false, skip(reason::kOutsideParent)},
      });
}

TEST(CheckLink, RegularExpressions) {
  // The pattern sees the query as well, so with x=1 behind it ".zip" is no longer at the end and
  // '$' fails.
  expect_checks(filter_for([](auto& o) { o.reject_regex = "\\.zip$"; }),
                {{"https://site/f.zip", false, false, false, skip(reason::kMatchesRejectRegex)},
                 {"https://site/f.zip?x=1", false, false, false, kFollow}});
  // A pattern may match anywhere in the URL, here across the end of the host and the start of the
  // path.
  expect_checks(filter_for([](auto& o) { o.accept_regex = "site/docs"; }),
                {{"https://site/docs/a", false, false, false, kFollow},
                 {"https://site/blog", false, false, false, skip(reason::kNoAcceptRegexMatch)}});
  expect_checks(filter_for([](auto& o) {
                  o.accept_regex = "/DOCS/";
                  o.ignore_case = true;
                }),
                {{"https://site/docs/a", false, false, false, kFollow}});
}

// The patterns read the page's key: every spelling of one page is one
// decision, as its file and seen set are one.
TEST(CheckLink, RegularExpressionsReadEverySpellingAsItsKey) {
  // %7E and %7e both stand for '~', which needs no escaping in a URL, so the key holds the plain
  // character for all three spellings.
  expect_checks(filter_for([](auto& o) { o.reject_regex = "~"; }),
                {{"https://site/~t.html", false, false, false, skip(reason::kMatchesRejectRegex)},
                 {"https://site/%7Et.html", false, false, false, skip(reason::kMatchesRejectRegex)},
                 {"https://site/%7et.html", false, false, false, skip(reason::kMatchesRejectRegex)}});
  // An empty query and a fragment are left out of the key, so '$' still meets the end of "b.html";
  // %62 is an escaped 'b'.
  expect_checks(filter_for([](auto& o) { o.reject_regex = "/sub/b\\.html$"; }),
                {{"https://site/sub/b.html", false, false, false, skip(reason::kMatchesRejectRegex)},
                 {"https://site/sub/b.html?", false, false, false, skip(reason::kMatchesRejectRegex)},
                 {"https://site/sub/b.html#top", false, false, false, skip(reason::kMatchesRejectRegex)},
                 {"https://site/sub/%62.html", false, false, false, skip(reason::kMatchesRejectRegex)}});
  // accept_regex reads the same key: %64 becomes 'd' and the bare '?' goes, giving /docs/a.html.
  expect_checks(filter_for([](auto& o) { o.accept_regex = "/docs/a\\.html$"; }),
                {{"https://site/%64ocs/a.html?", false, false, false, kFollow}});
}

TEST(LinkFilter, InvalidExpressionsFailTheSetUp) {
  MirrorOptions options = MirrorOptions::defaults();
  // Both patterns are invalid, so the message tells which is compiled first. The quote mark inside
  // this one also shows that the quoted pattern is escaped in the message.
  options.accept_regex = "a(\"b";
  options.reject_regex = "[";
  auto filter = LinkFilter::create(options, {});
  ASSERT_FALSE(filter);
  EXPECT_EQ(filter.error().kind, core::CoreErrorKind::config);
  EXPECT_TRUE(filter.error().message.starts_with("invalid regex \"a(\\\"b\": "))
      << filter.error().message;
  // With accept_regex gone, the set-up gets as far as reject_regex and fails there.
  options.accept_regex.reset();
  auto second = LinkFilter::create(options, {});
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().message.starts_with("invalid regex \"[\": "))
      << second.error().message;
  EXPECT_EQ(second.error().to_string().substr(0, 8), "config: ");
}

TEST(FileNameAllowed, QueriesAreCutOff) {
  const LinkFilter filter = filter_for([](auto& o) { o.accept = {"*.html"}; });
  // A local name may carry its query behind '?' or '@', and both are cut before the lists are
  // asked. "?only" is cut to nothing, and an empty name is allowed even with an accept list;
  // page.html.orig fails since the glob must reach its end.
  const std::pair<const char*, bool> kCases[] = {
      {"page.html?x=1", true}, {"page.html@x=1", true},   {"page.php", false}, {"", true},
      {"?only", true},         {"page.html.orig", false},
  };
  for (const auto& [name, allowed] : kCases)
    EXPECT_EQ(filter.file_name_allowed(name), allowed) << name;
  const LinkFilter reject = filter_for([](auto& o) { o.reject = {"*.php"}; });
  EXPECT_FALSE(reject.file_name_allowed("list.php?page=2"));
  EXPECT_TRUE(reject.file_name_allowed("list.html"));
}

TEST(FilterHelpers, SmallRules) {
  // A pattern ends up with one leading slash and no trailing ones. The top folder is the
  // exception: it stays "/", and so does an empty text.
  const std::pair<const char*, const char*> kPatterns[] = {
      {"docs/", "/docs"}, {"/docs", "/docs"}, {" /a/b// ", "/a/b"}, {"/", "/"}, {"", "/"}};
  for (const auto& [text, expected] : kPatterns) {
    EXPECT_EQ(normalize_directory_pattern(text), expected) << text;
  }
  // Blanks, leading dots and case of an entry do not count. An entry that is only a dot has
  // nothing left and matches no host, rather than every host.
  const std::tuple<const char*, const char*, bool> kDomains[] = {
      {"site", "site", true},   {"sub.site", ".site", true}, {"mysite", "site", false},
      {"site", "..SITE", true}, {"site", " . ", false},      {"a.site", "a.site", true},
  };
  for (const auto& [host, entry, expected] : kDomains) {
    EXPECT_EQ(domain_matches(host, entry), expected) << host << " " << entry;
  }
  // No extension at all counts as HTML, but a final dot with nothing behind it does not.
  const std::pair<const char*, bool> kNames[] = {
      {"index.HTML", true}, {"about", true}, {"a.php", true},    {"a.pl", true},
      {"a.png", false},     {"a.", false},   {"a.tar.gz", false}};
  for (const auto& [name, html] : kNames) EXPECT_EQ(looks_like_html_name(name), html) << name;
  EXPECT_EQ(url_directory("/a/b/c.html"), "/a/b");
  EXPECT_EQ(url_directory("/a/b/"), "/a/b");
  // A file in the top folder gives the empty text, not "/", because the last slash itself is cut
  // off.
  EXPECT_EQ(url_directory("/index.html"), "");
  EXPECT_EQ(host_key(url("http://Site:8080/")), "site:8080");
  // An IPv6 host keeps its brackets, which set its own colons apart from the one before a port; 80
  // is dropped as the default for http.
  EXPECT_EQ(host_key(url("http://[::1]:80/")), "[::1]");
}

// A start URL without a scheme reads as every front end reads a typed one.
TEST(ParseSeedUrl, AddsHttpsAndReportsTheTrimmedText) {
  auto plain = parse_seed_url("  site/a ");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->href(), "https://site/a");
  // The scheme is recognized whatever its case, so nothing is put in front and the URL stays http.
  auto upper = parse_seed_url("HTTP://Site/a");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->href(), "http://site/a");
  // What the typed rule refuses is refused with its message, as the crawl
  // refuses it: no scheme is put in front of "mailto:".
  for (const auto& [typed, message] : std::vector<std::pair<std::string, std::string>>{
           {"mailto:x@host:8080", "'mailto:x@host:8080' is not an http(s) URL"},
           {" ftp://site/", "'ftp://site/' is not an http(s) URL"},
           {"  ", "empty URL"}}) {
    auto refused = parse_seed_url(typed);
    ASSERT_FALSE(refused) << typed;
    EXPECT_EQ(refused.error().kind, core::CoreErrorKind::invalid_url);
    EXPECT_EQ(refused.error().message, message);
  }
  // Only the outer blanks are trimmed; the one inside the host makes the parse fail, and the
  // message quotes the text as trimmed.
  auto bad = parse_seed_url(" http://a b/ ");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, core::CoreErrorKind::invalid_url);
  EXPECT_TRUE(bad.error().message.starts_with("http://a b/: ")) << bad.error().message;
  // One bad entry fails the whole list, and the error names that entry, not its neighbours.
  auto all = parse_seed_urls({"https://a/", "http://[x/", "https://b/"});
  ASSERT_FALSE(all);
  EXPECT_TRUE(all.error().message.starts_with("http://[x/: "));
  EXPECT_EQ(invalid_proxy_error("p:1", "bad").to_string(), "config: invalid proxy p:1: bad");
  EXPECT_EQ(http_client_error("oops").message, "cannot build HTTP client: oops");
}

// Workers judge links while a seed's redirect adds a root.
TEST(LinkFilter, ConcurrentChecksAndRoots) {
  LinkFilter filter = filter_for([](auto& o) { o.no_parent = true; }, {"https://site/a/"});
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    // `w` is captured by value because the loop changes it while the threads run; the filter is
    // shared by reference.
    workers.emplace_back([&, w] {
      for (int i = 0; i < 500; ++i) {
        // Only the first worker writes, each time with a new host, so both containers grow while
        // all four workers read them.
        if (w == 0) filter.add_root(url("https://host" + std::to_string(i) + "/x/"));
        // Roots are only ever added, so the seed's /a/ must keep this page allowed at every
        // moment. A data race need not change the result, so a run under a thread sanitizer tells
        // more.
        EXPECT_EQ(filter.check_link(url("https://site/a/p.html"), false, false, false).kind,
                  Kind::follow);
      }
    });
  }
  // The threads use the local filter, so they must end before it is destroyed; joining also
  // ensures that the last host has been added before it is looked up.
  for (auto& t : workers) t.join();
  EXPECT_TRUE(filter.has_allowed_host("host499"));
}

}  // namespace
}  // namespace quarnel::mirror
