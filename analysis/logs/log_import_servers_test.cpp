// Access logs written by real servers on loopback, read by the import and by
// goaccess: request totals, status classes and hits per path agree.
#include <gtest/gtest.h>

#include <map>

#include "analysis/logs/log_import.h"
#include "analysis/logs/server_log_fixture.h"
#include "testing/oracle.h"

namespace quarnel::analysis {
namespace {

namespace fs = std::filesystem;

using testing::GoaccessFigures;
using testing::goaccess_figures;
using testing::server_log_requests;

// Our reading of the same log. Only known bots are aggregated, so the
// browser's requests are added from the count of the requests sent.
GoaccessFigures our_figures(const fs::path& log, const quarnel::testing::ExternalServer& server) {
  // With no host override, relative request paths resolve against this server's own origin; the
  // format is left to be recognised from the log's first lines.
  auto r = parse_access_logs({log}, server.base_url() + "/", std::nullopt, LogFormat::automatic,
                             {}, nullptr, nullptr);
  // EXPECT_ rather than ASSERT_, since a function that returns a value cannot hold a fatal
  // assertion; a failed import yields all-zero figures.
  EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
  GoaccessFigures f;
  if (!r) return f;
  f.total = r->lines_read;
  f.valid = r->lines_parsed;
  f.failed = r->lines_unreadable;
  const std::string origin = server.base_url();
  for (const BotHitRow& row : r->hits) {
    // Cutting off the origin leaves the path with its query, such as /a.txt?v=2, the form goaccess
    // lists. Rows that share a URL add up.
    f.hits_by_path[row.url.substr(origin.size())] += row.hits;
    f.status_classes["2xx"] += row.s2xx;
    f.status_classes["3xx"] += row.s3xx;
    f.status_classes["4xx"] += row.s4xx;
    f.status_classes["5xx"] += row.s5xx;
  }
  // The += above creates all four classes even for a count of 0; only those that occurred stay.
  std::erase_if(f.status_classes, [](const auto& kv) { return kv.second == 0; });
  EXPECT_EQ(r->bot_lines, 40u);  // five of every six requests are a known bot's
  return f;
}

void expect_agreement(const fs::path& log, const quarnel::testing::ExternalServer& server) {
  const GoaccessFigures theirs = goaccess_figures(log);
  const GoaccessFigures ours = our_figures(log, server);
  EXPECT_EQ(ours.total, theirs.total);
  EXPECT_EQ(ours.valid, theirs.valid);
  EXPECT_EQ(ours.failed, theirs.failed);
  // Ties the comparison to what was sent: two readers could also agree on a log that lacks
  // requests.
  EXPECT_EQ(theirs.total, server_log_requests().size());
  // The browser's /dir/page.html is in neither map: our side holds known bots only, and
  // bot_hits_by_path takes its 8 hits off.
  EXPECT_EQ(ours.hits_by_path, testing::bot_hits_by_path(theirs));
  std::uint64_t their_hits = 0, our_hits = 0;
  for (const auto& [k, v] : theirs.status_classes) their_hits += v;
  for (const auto& [k, v] : ours.status_classes) our_hits += v;
  EXPECT_EQ(their_hits, theirs.valid);
  // The browser's share, 48 / 6 = 8, is absent from our status counts: 40 + 8 = 48.
  EXPECT_EQ(our_hits + server_log_requests().size() / 6, their_hits);
}

class ServerLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("goaccess"), "goaccess",
                         quarnel::testing::apt_install("goaccess"));
  }
  quarnel::testing::TempDir dir_{"quarnel-server-logs"};
};

TEST_F(ServerLogs, NginxAgreesWithGoaccess) {
  auto server = quarnel::testing::start_nginx({.docroot = testing::make_server_log_docroot(dir_), .access_log = true});
  // Has to come before server is dereferenced below.
  QUARNEL_NEEDS_SERVER(server, "nginx", "nginx-light");
  testing::send_server_log_requests(**server);
  (*server)->stop();
  // Read only after the stop above, when the server no longer appends to its log.
  expect_agreement((*server)->dir() / "access.log", **server);
}

TEST_F(ServerLogs, LighttpdAgreesWithGoaccess) {
  quarnel::testing::LighttpdOptions options;
  options.docroot = testing::make_server_log_docroot(dir_);
  // None of the requests sent falls under this prefix.
  options.protected_prefix = "/private/";
  options.access_log = true;
  auto server = quarnel::testing::start_lighttpd(options);
  QUARNEL_NEEDS_SERVER(server, "lighttpd", "lighttpd");
  testing::send_server_log_requests(**server);
  (*server)->stop();
  expect_agreement((*server)->dir() / "access.log", **server);
}

}  // namespace
}  // namespace quarnel::analysis
