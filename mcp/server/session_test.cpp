/*
 * Drives Session with literal JSON-RPC text and compares the serialized answers byte for byte, so
 * key order counts as much as content. The helpers build a session that knows two tool methods,
 * send it one payload and return its single answer. The tests cover the handshake, the built-in
 * answers, notifications, batches and the per-request revision of 2026-07-28, and the last one
 * calls revision_result directly. Sessions remember their negotiation, so a test needing another
 * starting state makes a fresh one.
 */
#include "mcp/server/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/json/json.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;

Session make_session() {
  // Only these two methods are handed on as calls; anything else has to be answered or refused by
  // the session itself.
  return Session(quarnel_server_info(), {"tools/list", "tools/call"});
}

// The one step's answer, serialized.
std::string answer_of(Session& session, std::string_view text) {
  auto received = session.receive(text);
  // Returning a marker instead of asserting lets the caller's EXPECT_EQ show the mismatch, and it
  // avoids indexing into an empty steps vector.
  if (received.steps.size() != 1 || received.steps[0].kind != StepKind::answer) {
    return "<not one answer>";
  }
  return json::serialize(received.steps[0].answer);
}

std::string initialize_request(std::string_view revision) {
  // The revision is spliced in without escaping, so it must not hold quotes or backslashes. The id
  // is fixed at 0, which is why the expected answers to initialize show "id":0.
  return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
         std::string(revision) +
         R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
}

TEST(Session, InitializeNegotiatesTheRevisionAndAnswersTheServerInfo) {
  auto session = make_session();
  auto answer = json::parse(answer_of(session, initialize_request("2025-06-18")));
  ASSERT_TRUE(answer);
  const auto& result = answer->as_object().find("result")->as_object();
  EXPECT_EQ(result.find("protocolVersion")->as_string(), "2025-06-18");
  EXPECT_EQ(json::serialize(*result.find("capabilities")),
            R"({"prompts":{},"resources":{"listChanged":true},"tools":{}})");
  // The version comes from core::program_version(), so a version change means updating this
  // literal and the others in this file.
  EXPECT_EQ(json::serialize(*result.find("serverInfo")), R"({"name":"quarnel","version":"1.0.2"})");
  EXPECT_EQ(result.find("instructions")->as_string(), kServerInstructions);
  EXPECT_EQ(session.negotiated(), Revision::v2025_06_18);

  // Once only; the session goes on.
  EXPECT_EQ(answer_of(session, initialize_request("2025-06-18")),
            R"({"jsonrpc":"2.0","id":0,"error":{"code":-32600,"message":"Invalid Request: the session is already initialized"}})");
  // The refused second initialize must not disturb the first: ping is still answered under
  // 2025-06-18.
  EXPECT_EQ(answer_of(session, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
            R"({"jsonrpc":"2.0","id":1,"result":{}})");

  auto unknown = make_session();
  // 2024-10-07 is not served, yet the request succeeds and the answer names the revision that was
  // chosen instead.
  auto older = json::parse(answer_of(unknown, initialize_request("2024-10-07")));
  ASSERT_TRUE(older);
  EXPECT_EQ(older->as_object().find("result")->as_object().find("protocolVersion")->as_string(),
            "2025-11-25");

  auto bad = make_session();
  EXPECT_EQ(answer_of(bad, R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})"),
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Invalid params: \"protocolVersion\" must be a string"}})");
  // The parameter check fails before anything is stored, so this session could still be
  // initialized.
  EXPECT_FALSE(bad.negotiated());
}

TEST(Session, InstructionsAreElevenPlainLines) {
  // An exact length makes any edit of the text show up here, even one that leaves the other checks
  // passing.
  EXPECT_EQ(kServerInstructions.size(), 3119u);
  // A failed or stopped crawl never reads finished: the wait names every state that ends one.
  EXPECT_NE(kServerInstructions.find("until state is `finished`, `stopped` or `failed`"), std::string_view::npos);
  // Ten newlines separate eleven lines; the next check makes sure the last line does not end in
  // one.
  EXPECT_EQ(std::count(kServerInstructions.begin(), kServerInstructions.end(), '\n'), 10);
  EXPECT_NE(kServerInstructions.back(), '\n');
  EXPECT_NE(kServerInstructions.find("(Search Console, analytics, backlinks, ...)"),
            std::string_view::npos);
  // Catches a stray space before a line break, which is easily left behind when literals are
  // joined line by line.
  EXPECT_EQ(kServerInstructions.find(" \n"), std::string_view::npos);
}

TEST(Session, FrameworkDefaultsAndCallsFollowTheRevision) {
  // An empty revision means the request is sent without initialize, so the session falls back to
  // `_meta` or the default revision.
  struct Case {
    std::string_view revision;
    std::string_view request;
    std::string_view answer;  // "<call>" when handed to the server object
  };
  const Case cases[] = {
      {"2025-11-25", R"({"jsonrpc":"2.0","id":5,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":5,"result":{}})"},
      {"2025-11-25", R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})", "<call>"},
      {"2025-11-25", R"({"jsonrpc":"2.0","id":"c","method":"completion/complete","params":{}})",
       R"({"jsonrpc":"2.0","id":"c","result":{"completion":{"values":[]}}})"},
      {"2025-11-25", R"({"jsonrpc":"2.0","id":6,"method":"logging/setLevel","params":{}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"Method not found"}})"},
      {"2025-11-25", R"({"jsonrpc":"2.0","id":7,"method":"Tools/List"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method not found"}})"},
      // 2026-07-28 names its revision per request and answers no ping.
      {"", R"({"jsonrpc":"2.0","id":8,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"Method not found"}})"},
      {"", R"({"jsonrpc":"2.0","id":9,"method":"ping"})", R"({"jsonrpc":"2.0","id":9,"result":{}})"},
  };
  for (const auto& c : cases) {
    // Each row needs its own session, since a second initialize on the same one would be refused
    // and the first revision would stay in force.
    auto session = make_session();
    if (!c.revision.empty()) session.receive(initialize_request(c.revision));
    auto received = session.receive(c.request);
    ASSERT_EQ(received.steps.size(), 1u) << c.request;
    const auto& step = received.steps[0];
    if (c.answer == "<call>") {
      EXPECT_EQ(step.kind, StepKind::call) << c.request;
      // The one "<call>" row runs under 2025-11-25, so the value is fixed here; a call row for
      // another revision would need the expected value in the table.
      EXPECT_EQ(step.revision, Revision::v2025_11_25);
    } else {
      ASSERT_EQ(step.kind, StepKind::answer) << c.request;
      EXPECT_EQ(json::serialize(step.answer), c.answer) << c.request;
    }
  }
}

TEST(Session, NotificationsCancellationsAndClientAnswers) {
  auto session = make_session();
  session.receive(initialize_request("2025-11-25"));
  // The session notes this notification for ready() and still passes it on, so both effects are
  // checked.
  auto ready = session.receive(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  ASSERT_EQ(ready.steps.size(), 1u);
  EXPECT_EQ(ready.steps[0].kind, StepKind::notification);
  EXPECT_TRUE(session.ready());

  auto cancel = session.receive(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"r7","reason":"x"}})");
  ASSERT_EQ(cancel.steps.size(), 1u);
  EXPECT_EQ(cancel.steps[0].kind, StepKind::cancel);
  // The quotes belong to the expected text: a string id must stay a string so that it can match
  // the id of the request being cancelled.
  EXPECT_EQ(json::serialize(cancel.steps[0].message.id), R"("r7")");

  // A client's result message yields a step with a null answer, which receive removes, so nothing
  // is left to write.
  EXPECT_TRUE(session.receive(R"({"jsonrpc":"2.0","id":3,"result":{}})").steps.empty());
  // A cancellation without requestId names no request and is dropped the same way, with no error
  // sent back.
  EXPECT_TRUE(
      session.receive(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})")
          .steps.empty());
}

TEST(Session, BatchesOnlyUnder20250326AndNeverWithInitialize) {
  const std::string batch =
      R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"tools/list"}])";

  auto modern = make_session();
  modern.receive(initialize_request("2025-06-18"));
  // The whole array is refused with one error under a null id, not one error for each of its two
  // requests.
  EXPECT_EQ(answer_of(modern, batch),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported in this protocol revision"}})");

  auto batching = make_session();
  batching.receive(initialize_request("2025-03-26"));
  auto received = batching.receive(batch);
  EXPECT_TRUE(received.batch);
  ASSERT_EQ(received.steps.size(), 2u);
  // Steps keep the order of the batch, and one batch can mix kinds: ping is answered at once while
  // tools/list becomes a call.
  EXPECT_EQ(received.steps[0].kind, StepKind::answer);
  EXPECT_EQ(received.steps[1].kind, StepKind::call);

  // Before initialize nothing allows a batch, so initialize cannot come in one.
  auto fresh = make_session();
  EXPECT_EQ(answer_of(fresh, "[" + initialize_request("2025-03-26") + "]"),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported in this protocol revision"}})");
  // This session negotiated 2025-03-26, so the array is read and its entry reaches initialize.
  // Both the batch rule and the "already initialized" rule apply there; the expected message shows
  // that the batch rule is tested first.
  auto in_batch = batching.receive("[" + initialize_request("2025-03-26") + "]");
  ASSERT_EQ(in_batch.steps.size(), 1u);
  EXPECT_EQ(json::serialize(in_batch.steps[0].answer),
            R"({"jsonrpc":"2.0","id":0,"error":{"code":-32600,"message":"Invalid Request: initialize must not be part of a batch"}})");
}

// 2026-07-28: no initialize; each request names its revision and declares
// its capabilities in `_meta`.
std::string modern(std::string_view id, std::string_view method, std::string_view revision = "2026-07-28") {
  // The id is inserted as raw JSON, so "1" becomes the number 1 and a string id would have to
  // bring its own quotes.
  return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" + std::string(method) +
         R"(","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":")" + std::string(revision) +
         R"(","io.modelcontextprotocol/clientCapabilities":{"roots":{}}}}})";
}

TEST(Session, DiscoverAndTheRequestsOwnRevision) {
  auto session = make_session();
  // `_meta` stands before resultType because discover_result builds it, and revision_result then
  // appends the fields that are absent.
  EXPECT_EQ(answer_of(session, modern("1", "server/discover")),
            R"({"jsonrpc":"2.0","id":1,"result":{"supportedVersions":["2024-11-05","2025-03-26","2025-06-18",)"
            R"("2025-11-25","2026-07-28"],"capabilities":{"prompts":{},"resources":{"listChanged":true},"tools":{}},)"
            R"("instructions":)" + json::serialize(json::Value(kServerInstructions)) +
                R"(,"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"quarnel","version":"1.0.2"}},)"
                R"("resultType":"complete","ttlMs":0,"cacheScope":"private"}})");
  // Nothing has been negotiated, so the one session serves every request here and takes the
  // revision from each request in turn.
  EXPECT_EQ(answer_of(session, modern("2", "ping")),
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})");
  // The unknown revision is refused before the method is looked at, although tools/list is a known
  // one. The error data repeats the requested name beside the served list.
  EXPECT_EQ(answer_of(session, modern("3", "tools/list", "2027-01-01")),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32022,"message":"Unsupported protocol version: 2027-01-01",)"
            R"("data":{"supported":["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"],)"
            R"("requested":"2027-01-01"}}})");

  auto received = session.receive(modern("4", "tools/list"));
  ASSERT_EQ(received.steps.size(), 1u);
  EXPECT_EQ(received.steps[0].kind, StepKind::call);
  EXPECT_EQ(received.steps[0].revision, Revision::v2026_07_28);
  // The session copies the declared capabilities onto the step, where they stay available apart
  // from the message.
  EXPECT_EQ(json::serialize(received.steps[0].client_capabilities), R"({"roots":{}})");

  // Discover belongs to 2026-07-28: an initialized older session does not know it.
  auto legacy = make_session();
  (void)answer_of(legacy, initialize_request("2025-06-18"));
  // The request names 2026-07-28 in `_meta`, but the negotiated 2025-06-18 wins, so
  // server/discover ends as an unknown method.
  EXPECT_EQ(answer_of(legacy, modern("5", "server/discover")),
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found"}})");
}

TEST(Session, ModernResultsCarryTheirTypeCacheFieldsAndIdentity) {
  const auto info = quarnel_server_info();
  // tools/call is not a cacheable method, so ttlMs and cacheScope must be absent; the handler's
  // own "x" stays in front.
  EXPECT_EQ(json::serialize(revision_result(info, Revision::v2026_07_28, "tools/call", json::Object{{"x", 1}})),
            R"({"x":1,"resultType":"complete","_meta":{"io.modelcontextprotocol/serverInfo":)"
            R"({"name":"quarnel","version":"1.0.2"}}})");
  // An existing `_meta` keeps its place and its "k" entry, and the identity is added beside it
  // without replacing anything.
  EXPECT_EQ(json::serialize(revision_result(info, Revision::v2026_07_28, "tools/list",
                                            json::Object{{"_meta", json::Object{{"k", 1}}}})),
            R"({"_meta":{"k":1,"io.modelcontextprotocol/serverInfo":{"name":"quarnel","version":"1.0.2"}},)"
            R"("resultType":"complete","ttlMs":0,"cacheScope":"private"})");
  // Under an older revision even a cacheable method's result passes unchanged, so the empty object
  // stays empty.
  EXPECT_EQ(json::serialize(revision_result(info, Revision::v2025_11_25, "tools/list", json::Object{})), "{}");
}

}  // namespace
}  // namespace quarnel::mcp
