// Differential test against Node's built-in URL (the ada parser): generated
// hrefs, resolved against a few bases, must give the same href or fail on
// both sides. Inputs are mutations of the WPT inputs and of page-like hrefs;
// the seed is fixed so a failure reproduces.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>

#include "core/testing/node_oracle.h"
#include "core/testing/test_data.h"
#include "core/url/url.h"

namespace quarnel::core {
namespace {

namespace json = boost::json;

const char* const kBases[] = {
    nullptr,
    "http://example.com/a/b/c?q=1#f",
    "https://user:pw@sub.example.co.uk:8443/dir/page.html?x=1",
    "file:///C:/dir/file.txt",
    "file://server/share/x",
    "sc://host/path/to/x",
    "sc:opaque",
    "http://[::1]:8080/",
    "https://xn--mnchen-3ya.de/%C3%A4/",
};

const char* const kSeeds[] = {
    "index.html",
    "../up/one.html",
    "./same/./dir/",
    "/root/path?query=a+b&c=%20#frag",
    "?only=query",
    "#only-frag",
    "//cdn.example.net/lib.js",
    "https://EXAMPLE.com:443/",
    "http://user@host:80/p",
    "HTTP://Example.COM/%7Efoo/../bar",
    "mailto:someone@example.com",
    "javascript:void(0)",
    "data:text/html,<b>hi</b>",
    "tel:+1-555",
    "http://münchen.de/straße",
    "http://xn--nxasmq6b.com/",
    "http://日本.jp/パス?検索=語#片",
    "http://0x7f.1/",
    "http://0300.168.0.1/",
    "http://192.168.1/",
    "http://[2001:db8::1]/",
    "http://[::ffff:1.2.3.4]/",
    "http://[1:2:3:4:5:6:7:8]:99/",
    "https://a.b.c.d.e/",
    "http://a/b c/d e?f g#h i",
    "http:\\\\host\\path\\x",
    "  http://trim.me/  ",
    "http://ex\tam\nple.com/",
    "ftp://ftp.example.org:21/file",
    "ws://sock:80/",
    "wss://sock:444/",
    "file:///home/user/file.txt",
    "file:c:\\windows\\",
    "file://localhost/etc/",
    "../../../../x",
    "page.php?id=10&amp;x=1",
    "/a/%2e%2E/b/%2e/c",
    "http://host/%zz%41",
    "http://%41.com/",
    "http://a:b@c:d@e/",
    "http://:@host/",
    "sc://x:65535/",
    "http://h:65536/",
    "http://h:0/",
    "http://example.com./",
    "http://.example.com/",
    "http://ex_ample.com/",
    "http://ex ample.com/",
    "http://1.2.3.4.5/",
    "http://256.0.0.1/",
    "http://4294967295/",
    "http://0xffffffff1/",
    "blob:https://example.com/uuid",
    "about:blank",
    "sc://%C3%B1/x",
    "non-spec:/.//p",
    "http://faß.de/",
    "http://ＥＸＡＭＰＬＥ.com/",
    "http://example。com/",
    "https://xn--a/",
    "http://[::1.2.3]/",
    "http://[:::]/",
    "http://a.b/?q='\"<>`",
    "http://a.b/#\"<>` ",
    "?",
    "#",
    "",
    "/",
    "//",
    "///x",
    "\\\\x\\y",
    "http:",
    "http:/x",
    "http:x",
    "sc:",
    "sc:/",
    "https://www.example.com/search?q=caf%C3%A9&lang=fr#results",
    "/wp-content/uploads/2023/01/img.jpg",
    "https://shop.example.com/cart?item[]=1&item[]=2",
    "../assets/style.css?v=1.2.3",
};

const std::string kAlphabet[] = {
    "/",
    "\\",
    "?",
    "#",
    "@",
    ":",
    ".",
    "..",
    "%",
    "%2e",
    "%2E",
    "%41",
    "%zz",
    "[",
    "]",
    "\t",
    "\n",
    " ",
    "0",
    "1",
    "9",
    "x",
    "X",
    "xn--",
    "-",
    "_",
    "~",
    "=",
    "&",
    "+",
    "'",
    "\"",
    "<",
    "`",
    "{",
    "|",
    "^",
    "ü",
    "ß",
    "日",
    "０",
    "。",
    "\xEF\xBC\x8E",
    "\xE2\x80\x8D",
    "\xC2\xAD",
    "::",
    "0x",
    "C:",
    "c|",
    "localhost",
    "255",
    "65535",
    "file:",
    "http:",
    "sc:",
    "//",
    "\x7f",
    "\x01",
};

// Drops bytes until the string is valid UTF-8 (mutations may split a
// multi-byte sequence), since the oracle sees JavaScript strings.
std::string make_valid(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3 && b == 0xE0) ok = static_cast<unsigned char>(s[i + 1]) >= 0xA0;
    if (ok && len == 3 && b == 0xED) ok = static_cast<unsigned char>(s[i + 1]) < 0xA0;
    if (ok && len == 4 && b == 0xF0) ok = static_cast<unsigned char>(s[i + 1]) >= 0x90;
    if (ok && len == 4)
      ok = b <= 0xF4 && !(b == 0xF4 && static_cast<unsigned char>(s[i + 1]) >= 0x90);
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      ++i;
    }
  }
  return out;
}

std::string mutate(std::string s, std::mt19937& rng) {
  int edits = 1 + rng() % 3;
  for (int e = 0; e < edits; ++e) {
    size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0:  // insert a token
        s.insert(pos, kAlphabet[rng() % std::size(kAlphabet)]);
        break;
      case 1:  // delete a byte
        if (!s.empty()) s.erase(std::min(pos, s.size() - 1), 1);
        break;
      case 2:  // replace a byte with a token
        if (!s.empty())
          s.replace(std::min(pos, s.size() - 1), 1, kAlphabet[rng() % std::size(kAlphabet)]);
        break;
      case 3:  // flip case of ASCII letters after pos
        for (size_t i = pos; i < s.size() && i < pos + 4; ++i)
          if (isalpha(static_cast<unsigned char>(s[i]))) s[i] ^= 0x20;
        break;
    }
  }
  return make_valid(s);
}

struct NodeResult {
  bool fails;
  std::string href;
  std::string pathname;
};

bool has_dot_segment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(start, slash - start);
    if (segment == "." || segment == "..") return true;
    start = slash + 1;
  }
  return false;
}

// Node 20's URL (ada 2.9.2) departs from the standard in three ways these
// inputs reach; such a mismatch is counted, not failed, when ours is what
// the standard says. Returns the reason, or nullptr for a real mismatch.
const char* known_node_departure(const std::optional<Url>& base, const Result<Url, UrlError>& ours,
                                 const NodeResult& node) {
  // A relative reference other than "#..." cannot resolve against a base
  // with an opaque path; Node resolves one that contains a "#".
  if (!ours.ok() && ours.error() == UrlError::kOpaqueBase && !node.fails && base &&
      base->has_opaque_path())
    return "relative reference with '#' resolved against an opaque-path base";
  if (!ours.ok() || node.fails) return nullptr;
  // A non-special path that a final ".." empties is one empty segment, "/";
  // Node leaves no path at all.
  if (!ours->is_special() && ours->pathname() == "/" && node.pathname.empty()) {
    std::string without(ours->href());
    without.erase(ours->pathname().data() - ours->href().data(), 1);
    if (without == node.href) return "'..' emptying a non-special path";
  }
  // After a segment that starts with "." but is none of "." and "..", Node
  // stops removing dot segments; the standard removes them all. Ours must
  // then be Node's href with its dot segments removed.
  if (has_dot_segment(node.pathname)) {
    auto normalized = Url::parse(node.href);
    if (normalized.ok() && normalized->href() == ours->href())
      return "dot segments left after a segment starting with '.'";
  }
  return nullptr;
}

TEST(UrlDifferential, MatchesNodeUrl) {
  const size_t kCases = getenv("QUARNEL_DIFF_CASES") ? atoi(getenv("QUARNEL_DIFF_CASES")) : 4000;
  auto node = testing::find_node();
  if (!node)
    GTEST_SKIP() << "node is not installed; the differential test against Node's URL needs it";

  std::vector<std::string> seeds(std::begin(kSeeds), std::end(kSeeds));
  if (auto wpt = testing::read_json(testing::testdata_dir() / "wpt-url/urltestdata.json")) {
    for (const auto& item : wpt->as_array())
      if (item.is_object()) seeds.push_back(testing::str(item.as_object().at("input")));
  }
  std::mt19937 rng(20240611);
  struct Case {
    std::string input;
    const char* base;
  };
  std::vector<Case> cases;
  for (const auto& seed : seeds)
    cases.push_back({make_valid(seed), kBases[rng() % std::size(kBases)]});
  while (cases.size() < kCases) {
    const std::string& seed = seeds[rng() % seeds.size()];
    cases.push_back({mutate(seed, rng), kBases[rng() % std::size(kBases)]});
  }

  std::vector<std::string> lines;
  for (const auto& c : cases) {
    json::object o;
    o["input"] = c.input;
    o["base"] = c.base ? json::value(c.base) : json::value(nullptr);
    lines.push_back(json::serialize(o));
  }
  auto output = testing::run_node(
      *node, testing::source_dir() / "core/url/testdata/node_url_oracle.js", lines);
  ASSERT_TRUE(output.has_value()) << "the node oracle did not run";
  ASSERT_EQ(output->size(), cases.size());

  int mismatches = 0;
  std::map<std::string, int> departures;
  for (size_t i = 0; i < cases.size(); ++i) {
    json::value want = json::parse((*output)[i]);
    NodeResult node{want.as_object().contains("failure"), "", ""};
    if (!node.fails) {
      node.href = testing::str(want.at("href"));
      node.pathname = testing::str(want.at("pathname"));
    }
    std::optional<Url> base;
    if (cases[i].base) base = *Url::parse(cases[i].base);
    auto got = Url::parse(cases[i].input, base ? &*base : nullptr);
    std::string want_href = node.fails ? "<failure>" : node.href;
    std::string got_href = got.ok() ? std::string(got->href()) : "<failure>";
    if (want_href == got_href) continue;
    if (const char* reason = known_node_departure(base, got, node)) {
      ++departures[reason];
      continue;
    }
    if (++mismatches <= 30)
      ADD_FAILURE() << "input " << json::serialize(json::string(cases[i].input)) << " base "
                    << (cases[i].base ? cases[i].base : "none") << "\n  node: " << want_href
                    << "\n  ours: " << got_href
                    << (got.ok() ? "" : " (" + std::string(message(got.error())) + ")");
  }
  EXPECT_EQ(mismatches, 0) << "of " << cases.size() << " cases";
  for (const auto& [reason, count] : departures)
    std::cout << "known Node departure from the standard (" << reason << "): " << count
              << " cases\n";
}

}  // namespace
}  // namespace quarnel::core
