// The Web Platform Tests' URL data, every case of each file. Known failures
// are listed, with reasons, in testdata/*_expected_failures.txt; a listed
// case that starts passing fails the test too, so the lists stay exact.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "core/testing/test_data.h"
#include "core/url/form_urlencoded.h"
#include "core/url/url.h"

namespace quarnel::core {
namespace {

namespace json = boost::json;
using testing::read_file;
using testing::read_json;
using testing::str;

const std::filesystem::path kWptDir = testing::testdata_dir() / "wpt-url";

// Lines: a JSON-encoded case key, a tab, the reason. '#' starts a comment.
std::map<std::string, std::string> load_expected_failures(const std::string& name) {
  std::map<std::string, std::string> out;
  auto text = read_file(testing::source_dir() / "core/url/testdata" / name);
  if (!text) return out;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    std::string key = line.substr(0, tab);
    json::error_code ec;
    json::value v = json::parse(key, ec);
    if (ec) {
      ADD_FAILURE() << name << ": unreadable line: " << line;
      continue;
    }
    out[json::serialize(v)] = tab == std::string::npos ? "" : line.substr(tab + 1);
  }
  return out;
}

// Compares the failures seen against the list and prints the pass rate.
void check_failures(const std::string& file, size_t total,
                    const std::map<std::string, std::string>& failures,
                    const std::string& list_name) {
  auto expected = load_expected_failures(list_name);
  for (const auto& [key, detail] : failures)
    if (!expected.count(key))
      ADD_FAILURE() << file << ": unexpected failure " << key << "\n" << detail;
  for (const auto& [key, reason] : expected)
    if (!failures.count(key))
      ADD_FAILURE() << file << ": listed in " << list_name << " but passes (or is gone): " << key;
  std::cout << file << ": " << (total - failures.size()) << " of " << total << " pass ("
            << failures.size() << " expected failures)\n";
}

std::string describe(const Url& url) {
  std::string s = "got href=" + std::string(url.href());
  s += " protocol=" + std::string(url.protocol());
  s += " username=" + std::string(url.username());
  s += " password=" + std::string(url.password());
  s += " host=" + std::string(url.host());
  s += " hostname=" + std::string(url.hostname());
  s += " port=" + std::string(url.port());
  s += " pathname=" + std::string(url.pathname());
  s += " search=" + std::string(url.search());
  s += " hash=" + std::string(url.hash());
  return s;
}

std::string attribute(const Url& url, std::string_view name) {
  if (name == "href") return std::string(url.href());
  if (name == "protocol") return std::string(url.protocol());
  if (name == "username") return std::string(url.username());
  if (name == "password") return std::string(url.password());
  if (name == "host") return std::string(url.host());
  if (name == "hostname") return std::string(url.hostname());
  if (name == "port") return std::string(url.port());
  if (name == "pathname") return std::string(url.pathname());
  if (name == "search") return std::string(url.search());
  if (name == "hash") return std::string(url.hash());
  if (name == "origin") return url.origin();
  if (name == "searchParams") return serialize_form_urlencoded(parse_form_urlencoded(url.query()));
  return "<unknown attribute " + std::string(name) + ">";
}

TEST(WptUrl, UrlTestData) {
  auto data = read_json(kWptDir / "urltestdata.json");
  if (!data) GTEST_SKIP() << "WPT URL data is absent (" << kWptDir << "); nothing to check";
  std::map<std::string, std::string> failures;
  size_t total = 0;
  for (const json::value& item : data->as_array()) {
    if (!item.is_object()) continue;
    const json::object& c = item.as_object();
    ++total;
    std::string input = str(c.at("input"));
    json::value base_v = c.at("base");
    std::string key = json::serialize(json::array{c.at("input"), base_v});
    std::optional<Url> base;
    if (base_v.is_string()) {
      auto b = Url::parse(str(base_v));
      if (!b.ok()) {
        failures[key] = "base does not parse";
        continue;
      }
      base = *b;
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    if (c.contains("failure")) {
      if (url.ok()) failures[key] = "expected failure, " + describe(*url);
      continue;
    }
    if (!url.ok()) {
      failures[key] = "unexpected error: " + std::string(message(url.error()));
      continue;
    }
    std::string mismatch;
    for (const char* name : {"href", "protocol", "username", "password", "host", "hostname", "port",
                             "pathname", "search", "hash", "origin", "searchParams"}) {
      if (!c.contains(name)) continue;
      std::string want = str(c.at(name)), got = attribute(*url, name);
      if (want != got) mismatch += std::string(name) + ": want " + want + " got " + got + "\n";
    }
    // The href must read back as the same URL.
    auto again = Url::parse(url->href());
    if (!again.ok() || again->href() != url->href()) mismatch += "href does not round-trip\n";
    if (!mismatch.empty()) failures[key] = mismatch;
  }
  check_failures("urltestdata.json", total, failures, "urltestdata_expected_failures.txt");
}

using Setter = std::function<void(Url&, std::string_view)>;

TEST(WptUrl, SettersTests) {
  auto data = read_json(kWptDir / "setters_tests.json");
  if (!data) GTEST_SKIP() << "WPT URL data is absent (" << kWptDir << "); nothing to check";
  const std::map<std::string, Setter> setters = {
      {"protocol", [](Url& u, std::string_view v) { u.set_protocol(v); }},
      {"username", [](Url& u, std::string_view v) { u.set_username(v); }},
      {"password", [](Url& u, std::string_view v) { u.set_password(v); }},
      {"host", [](Url& u, std::string_view v) { u.set_host(v); }},
      {"hostname", [](Url& u, std::string_view v) { u.set_hostname(v); }},
      {"port", [](Url& u, std::string_view v) { u.set_port(v); }},
      {"pathname", [](Url& u, std::string_view v) { u.set_pathname(v); }},
      {"search", [](Url& u, std::string_view v) { u.set_search(v); }},
      {"hash", [](Url& u, std::string_view v) { u.set_hash(v); }},
      {"href", [](Url& u, std::string_view v) { (void)u.set_href(v); }},
  };
  std::map<std::string, std::string> failures;
  size_t total = 0;
  for (const auto& [attr, cases] : data->as_object()) {
    if (attr == "comment") continue;
    auto setter = setters.find(std::string(attr));
    ASSERT_NE(setter, setters.end()) << "no setter for " << attr;
    for (const json::value& item : cases.as_array()) {
      const json::object& c = item.as_object();
      ++total;
      std::string key =
          json::serialize(json::array{json::string(attr), c.at("href"), c.at("new_value")});
      auto url = Url::parse(str(c.at("href")));
      if (!url.ok()) {
        failures[key] = "href does not parse";
        continue;
      }
      setter->second(*url, str(c.at("new_value")));
      std::string mismatch;
      for (const auto& [name, want] : c.at("expected").as_object()) {
        std::string got = attribute(*url, name);
        if (got != str(want))
          mismatch += std::string(name) + ": want " + str(want) + " got " + got + "\n";
      }
      auto again = Url::parse(url->href());
      if (!again.ok() || again->href() != url->href()) mismatch += "href does not round-trip\n";
      if (!mismatch.empty()) failures[key] = mismatch;
    }
  }
  check_failures("setters_tests.json", total, failures, "setters_expected_failures.txt");
}

TEST(WptUrl, IdnaTestV2) {
  auto data = read_json(kWptDir / "IdnaTestV2.json");
  if (!data) GTEST_SKIP() << "WPT URL data is absent (" << kWptDir << "); nothing to check";
  std::map<std::string, std::string> failures;
  size_t total = 0;
  for (const json::value& item : data->as_array()) {
    if (!item.is_object()) continue;
    const json::object& c = item.as_object();
    std::string input = str(c.at("input"));
    if (input.empty()) continue;  // cannot be a host in a URL; the WPT runner skips it too
    ++total;
    std::string key = json::serialize(c.at("input"));
    auto url = Url::parse("https://" + input + "/x");
    if (c.at("output").is_null()) {
      if (url.ok()) failures[key] = "expected failure, got host " + std::string(url->host());
      continue;
    }
    std::string want = str(c.at("output"));
    if (!url.ok()) {
      failures[key] = "unexpected error: " + std::string(message(url.error()));
    } else if (url->host() != want || url->hostname() != want || url->pathname() != "/x" ||
               url->href() != "https://" + want + "/x") {
      failures[key] = "want " + want + ", " + describe(*url);
    }
  }
  check_failures("IdnaTestV2.json", total, failures, "idna_expected_failures.txt");
}

}  // namespace
}  // namespace quarnel::core
