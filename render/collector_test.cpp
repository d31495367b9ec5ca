/*
 * Feeds hand-written CDP events straight into a CollectorState and checks the records, sets and
 * answers that come out, with no browser or tab behind it. The Events helper pairs a state with a
 * call operator that parses the JSON and applies it, so the order of the calls in a test stands
 * for the arrival order of the events. The tests take no lock, because each state belongs to one
 * test and one thread. Request interception plays no part here: where a test needs blocked ids, it
 * puts them into the state by hand.
 */
#include "render/collector.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace quarnel::render {
namespace {

namespace json = core::json;

// A typing error in a test's JSON shows up as a failed expectation with the text in it. The test
// then goes on with a default Value, so later expectations may fail as a consequence of the first.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// The limits are 5000 requests and 500 console messages, with request capture on. The tests that
// use this helper send a handful of events, so a cap never hides a record from them; the cap test
// builds its own states.
struct Events {
  CollectorState state{5000, 500, true};
  void operator()(std::string_view method, std::string_view params) { state.apply(method, parse(params)); }
};

// The cut comes before the trim: in "one  \ntwo" the two blanks end the text only once the second
// line is gone. Leading blanks stay.
TEST(FirstLine, CutsAtTheFirstLineFeedAndTrimsTheEnd) {
  const std::pair<std::string, std::string> cases[] = {
      {"one\r\ntwo", "one"}, {"one  \ntwo", "one"}, {"a b\t", "a b"}, {"", ""},
      {"x\xC2\xA0", "x"},  // no-break space is white space
      {"  lead", "  lead"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(first_line(in), out) << in;
}

// A case without a message expects the call to leave no console line, as for count and clear. The
// table call shows a type that has no level of its own here and is kept as a plain log line.
TEST(Collector, ConsoleCallsByType) {
  struct Case {
    std::string event;
    std::optional<ConsoleMessage> message;
  };
  const Case cases[] = {
      {R"({"type":"log","args":[{"type":"string","value":"first\nsecond"}]})",
       ConsoleMessage{ConsoleLevel::log, ConsoleSource::console, "first", {}, {}, {}}},
      {R"({"type":"assert","args":[{"type":"string","value":"x"}]})",
       ConsoleMessage{ConsoleLevel::error, ConsoleSource::console, "Assertion failed: x", {}, {}, {}}},
      {R"({"type":"assert","args":[]})",
       ConsoleMessage{ConsoleLevel::error, ConsoleSource::console, "Assertion failed:", {}, {}, {}}},
      {R"({"type":"warning","args":[{"type":"number","value":5},{"type":"object","description":"Object"},
          {"type":"number","unserializableValue":"NaN"},{"type":"object","value":{"a":[1]}}],
          "stackTrace":{"callFrames":[{"url":"http://a/app.js","lineNumber":3,"columnNumber":-1}]}})",
       ConsoleMessage{ConsoleLevel::warning, ConsoleSource::console, R"(5 Object NaN {"a":[1]})", "http://a/app.js", 3, 0}},
      {R"({"type":"debug","args":[{"type":"undefined"}],"stackTrace":{"callFrames":[{"url":"","lineNumber":1,"columnNumber":2}]}})",
       ConsoleMessage{ConsoleLevel::debug, ConsoleSource::console, "", {}, 1, 2}},
      {R"({"type":"table","args":[{"type":"string","value":"t"}]})",
       ConsoleMessage{ConsoleLevel::log, ConsoleSource::console, "t", {}, {}, {}}},
      {R"({"type":"count","args":[{"type":"string","value":"c"}]})", std::nullopt},
      {R"({"type":"clear","args":[]})", std::nullopt},
  };
  // Each case gets a new state, so the size check counts the lines of this one event.
  for (const Case& c : cases) {
    Events events;
    events("Runtime.consoleAPICalled", c.event);
    if (c.message) {
      ASSERT_EQ(events.state.console.size(), 1u) << c.event;
      EXPECT_EQ(events.state.console[0], *c.message) << c.event;
    } else {
      EXPECT_TRUE(events.state.console.empty()) << c.event;
    }
  }
}

// A thrown string has no description, so the message is the event's text joined with the value.
// With a description, its first line becomes the message, "Uncaught" is left out, and the whole
// description is kept beside it. Line -3 is stored as 0. Both exceptions also appear as console
// lines.
TEST(Collector, ExceptionsBecomePageErrorsAndConsoleLines) {
  Events events;
  events("Runtime.exceptionThrown",
         R"({"exceptionDetails":{"text":"Uncaught","url":"http://a/x.js","lineNumber":4,"columnNumber":7,
            "exception":{"type":"string","value":"plain string"}}})");
  events("Runtime.exceptionThrown",
         R"J({"exceptionDetails":{"text":"Uncaught","lineNumber":-3,"columnNumber":1,
            "exception":{"type":"object","description":"TypeError: boom\n    at f (x.js:1:1)"}}})J");
  ASSERT_EQ(events.state.page_errors.size(), 2u);
  EXPECT_EQ(events.state.page_errors[0], (PageError{"Uncaught plain string", std::nullopt, "http://a/x.js", 4, 7}));
  EXPECT_EQ(events.state.page_errors[1],
            (PageError{"TypeError: boom", "TypeError: boom\n    at f (x.js:1:1)", std::nullopt, 0, 1}));
  ASSERT_EQ(events.state.console.size(), 2u);
  EXPECT_EQ(events.state.console[1],
            (ConsoleMessage{ConsoleLevel::error, ConsoleSource::exception, "TypeError: boom", {}, 0, 1}));
}

// Five entries leave three messages: the repeated one is stored once, and the favicon's leaves
// nothing. A source of javascript is stored as browser, and the level verbose as debug.
TEST(Collector, LogEntriesAreSourcedAndDeduplicated) {
  Events events;
  const std::string entry =
      R"({"entry":{"source":"network","level":"error","text":"Failed to load resource","url":"http://a/x.png","lineNumber":2}})";
  events("Log.entryAdded", entry);
  events("Log.entryAdded", entry);
  events("Log.entryAdded", R"({"entry":{"source":"network","level":"error","text":"404","url":"http://a/favicon.ico"}})");
  events("Log.entryAdded", R"({"entry":{"source":"security","level":"warning","text":"mixed"}})");
  events("Log.entryAdded", R"({"entry":{"source":"javascript","level":"verbose","text":"v"}})");
  ASSERT_EQ(events.state.console.size(), 3u);
  EXPECT_EQ(events.state.console[0], (ConsoleMessage{ConsoleLevel::error, ConsoleSource::network,
                                                     "Failed to load resource", "http://a/x.png", 2, {}}));
  EXPECT_EQ(events.state.console[1].source, ConsoleSource::security);
  EXPECT_EQ(events.state.console[2].source, ConsoleSource::browser);
  EXPECT_EQ(events.state.console[2].level, ConsoleLevel::debug);
}

// The browser keeps one request id through a redirect chain. The second event carries the redirect
// response, whose 301 belongs to the first record, and opens a new record; the later response and
// finish must land on that newest one.
TEST(Collector, ARedirectChainGivesOneRecordPerHop) {
  Events events;
  events("Network.requestWillBeSent",
         R"({"requestId":"1","type":"Document","documentURL":"http://a/","request":{"url":"http://a/old","method":"GET","urlFragment":"#top"}})");
  events("Network.requestWillBeSent",
         R"({"requestId":"1","type":"Document","documentURL":"http://a/","redirectResponse":{"status":301},
            "request":{"url":"http://a/new","method":"GET"}})");
  events("Network.responseReceived",
         R"({"requestId":"1","type":"Document","frameId":"F","response":{"url":"http://a/new","status":200,"mimeType":"text/html","fromDiskCache":true}})");
  // The set holds ids, so two hops under one id count as one load, and one loadingFinished ends
  // it.
  EXPECT_EQ(events.state.in_flight.size(), 1u);
  EXPECT_TRUE(events.state.document_loading());
  events("Network.loadingFinished", R"({"requestId":"1","encodedDataLength":1234.7})");
  EXPECT_TRUE(events.state.in_flight.empty());
  ASSERT_EQ(events.state.requests.size(), 2u);
  // CDP sends the fragment apart from the URL, and the record joins them again.
  EXPECT_EQ(events.state.requests[0].url, "http://a/old#top");
  EXPECT_EQ(events.state.requests[0].status, 301);
  EXPECT_EQ(events.state.requests[1].url, "http://a/new");
  EXPECT_EQ(events.state.requests[1].status, 200);
  EXPECT_EQ(events.state.requests[1].mime_type, "text/html");
  EXPECT_TRUE(events.state.requests[1].from_cache);
  // The fraction of 1234.7 is cut off, not rounded.
  EXPECT_EQ(events.state.requests[1].encoded_bytes, 1234u);
  EXPECT_EQ(events.state.requests[1].document_url, "http://a/");
  ASSERT_EQ(events.state.documents.size(), 1u);
  EXPECT_EQ(events.state.documents[0].frame_id, "F");
}

// The data URL and the favicon leave neither a record nor an id to wait for. A ping gets a record
// but must not hold up a wait for the network to fall quiet.
TEST(Collector, DataFaviconAndUntrackedTypesAreNotCounted) {
  Events events;
  events("Network.requestWillBeSent", R"({"requestId":"d","type":"Image","request":{"url":"data:image/png;base64,AA","method":"GET"}})");
  events("Network.requestWillBeSent", R"({"requestId":"f","type":"Other","request":{"url":"http://a/favicon.ico","method":"GET"}})");
  events("Network.requestWillBeSent", R"({"requestId":"p","type":"Ping","request":{"url":"http://a/ping","method":"POST"}})");
  EXPECT_TRUE(events.state.in_flight.empty());
  ASSERT_EQ(events.state.requests.size(), 1u) << "the ping is recorded, just not waited for";
  // The id was never in flight, yet the failure must still find its record through the index.
  events("Network.loadingFailed", R"({"requestId":"p","errorText":"net::ERR_BLOCKED_BY_CLIENT"})");
  EXPECT_TRUE(events.state.requests[0].blocked);
  EXPECT_EQ(events.state.requests[0].failed, "net::ERR_BLOCKED_BY_CLIENT");
  // An unknown resource type reads Other.
  events("Network.requestWillBeSent", R"({"requestId":"u","type":"Weird","request":{"url":"http://a/u","method":"GET"}})");
  EXPECT_EQ(events.state.requests.back().resource_type, "Other");
}

TEST(Collector, CapsDropRequestsAndConsoleMessagesButNotPageErrors) {
  CollectorState state(2, 2, true);
  // Three rounds against caps of two: the third request and the third console line are dropped,
  // while the page error is still stored.
  for (int i = 0; i < 3; ++i) {
    state.apply("Network.requestWillBeSent",
                parse(R"({"requestId":")" + std::to_string(i) + R"(","type":"Script","request":{"url":"http://a/s","method":"GET"}})"));
    state.apply("Runtime.exceptionThrown", parse(R"({"exceptionDetails":{"text":"e"}})"));
  }
  EXPECT_EQ(state.requests.size(), 2u);
  EXPECT_EQ(state.in_flight.size(), 3u) << "uncaptured requests are still waited for";
  EXPECT_EQ(state.console.size(), 2u);
  EXPECT_EQ(state.page_errors.size(), 3u);

  // With capture off a request leaves no record, even far below the cap.
  CollectorState off(5000, 500, false);
  off.apply("Network.requestWillBeSent", parse(R"({"requestId":"1","type":"Script","request":{"url":"http://a/s"}})"));
  EXPECT_TRUE(off.requests.empty());
}

// The ids are inserted by hand in place of an interception. One has no record and must be passed
// over. Taking the requests empties both the records and the blocked ids.
TEST(Collector, TakeRequestsMarksInterceptedOnes) {
  Events events;
  events("Network.requestWillBeSent", R"({"requestId":"i","type":"Image","request":{"url":"http://a/i.png","method":"GET"}})");
  events.state.blocked_ids.insert("i");
  events.state.blocked_ids.insert("never-recorded");
  auto taken = events.state.take_requests();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(taken[0].blocked);
  EXPECT_TRUE(events.state.requests.empty());
  EXPECT_TRUE(events.state.blocked_ids.empty());
}

// The wait for a page holds the loader id of the navigation it started. If a script moves the main
// frame on, L1 never gets a load event, so the load of the later L2 has to answer for L1 too.
TEST(Collector, LoadFiredFollowsALaterMainFrameNavigation) {
  Events events;
  events.state.main_frame_id = "M";
  auto lifecycle = [&](std::string frame, std::string loader, std::string name) {
    events("Page.lifecycleEvent",
           R"({"frameId":")" + frame + R"(","loaderId":")" + loader + R"(","name":")" + name + R"("})");
  };
  lifecycle("M", "L1", "init");
  EXPECT_FALSE(events.state.load_fired("L1"));
  // No request was sent in this test, so the answer rests on the main frame's init without a load
  // after it.
  EXPECT_TRUE(events.state.document_loading());
  lifecycle("child", "C1", "load");
  EXPECT_FALSE(events.state.load_fired("L1")) << "a frame's load is not the page's";
  lifecycle("M", "L2", "init");  // a script redirect before load
  EXPECT_FALSE(events.state.load_fired("L1"));
  lifecycle("M", "L2", "load");
  EXPECT_TRUE(events.state.load_fired("L1"));
  EXPECT_FALSE(events.state.document_loading());
  // The main frame has loaded by now, but a loader id that was never seen must not count as
  // loaded.
  EXPECT_FALSE(events.state.load_fired("unknown"));
}

}  // namespace
}  // namespace quarnel::render
