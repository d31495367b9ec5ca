/*
 * Feeds read_payload raw JSON-RPC text and checks what comes back for it: entries that hold either
 * a parsed message or the error answer to send in its place. Tables of cases cover single
 * messages, well formed and malformed, while separate tests take numbers past a double's range and
 * arrays, which the second argument of read_payload allows or refuses. The last test goes the
 * other way and compares the serialized text of outgoing answers and notifications, so the order
 * of their members counts too.
 */
#include "mcp/server/json_rpc.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/json.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;

// Joins the answers in entry order, one per line, and passes over entries that have none. For the
// three-entry batch further down this gives a single line, the one for the bare 7, which shows
// that the request and the notification beside it raised no error.
std::string answers_of(const Payload& payload) {
  std::string text;
  for (const auto& entry : payload.entries) {
    if (entry.answer) text += json::serialize(*entry.answer) + "\n";
  }
  return text;
}

// The id is compared in its serialized form, so one string column serves numbers, strings and
// null: the number 1 is expected as 1, the string a-1 with its quotes. A notification carries no
// id and is expected to read as null, and so is an error answer whose id is null, which is
// accepted here although a request with a null id is refused.
TEST(JsonRpc, ReadsRequestsNotificationsAndAnswers) {
  struct Case {
    std::string_view text;
    MessageKind kind;
    std::string id;  // serialized
    std::string_view method;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", MessageKind::request, "1", "ping"},
      {R"({"jsonrpc":"2.0","id":"a-1","method":"tools/list","params":{}})", MessageKind::request,
       R"("a-1")", "tools/list"},
      {R"({"jsonrpc":"2.0","id":-7,"method":"x","params":[1]})", MessageKind::request, "-7", "x"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", MessageKind::notification,
       "null", "notifications/initialized"},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", MessageKind::result, "3", ""},
      {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"bad"}})",
       MessageKind::error, "null", ""},
  };
  for (const auto& c : cases) {
    auto payload = read_payload(c.text, false);
    // The ASSERT forms leave the test at once, because the lines after them index entries[0] and
    // dereference its message.
    ASSERT_EQ(payload.entries.size(), 1u) << c.text;
    ASSERT_TRUE(payload.entries[0].message) << c.text << " " << answers_of(payload);
    const auto& message = *payload.entries[0].message;
    EXPECT_EQ(message.kind, c.kind) << c.text;
    EXPECT_EQ(json::serialize(message.id), c.id) << c.text;
    EXPECT_EQ(message.method, c.method) << c.text;
  }
}

TEST(JsonRpc, MalformedMessagesGetTheirErrorAnswer) {
  struct Case {
    std::string_view text;
    std::string_view answer_start;  // the answer up to its message text
  };
  // Text that is no JSON at all is answered with -32700 and a null id; JSON of the wrong shape
  // gets -32600. The id is echoed whenever it can be read as a string or an integer, even if
  // another member is at fault: the case without "jsonrpc" still answers with id 1, while the ids
  // 1.5 and true come back as null.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":)",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )"},
      {"", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,)"},
      {"42", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: a message must be a JSON object"}})"},
      {R"({"id":1,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid Request: \"jsonrpc\" must be \"2.0\""}})"},
      {R"({"jsonrpc":"1.0","id":"k","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"k","error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","id":2,"method":7})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32600,"message":"Invalid Request: \"method\" must be a string"}})"},
      // Ids are strings or integers: null, floats, booleans and objects are refused.
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: \"id\" must be a string or an integer"}})"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","id":4,"method":"ping","params":"x"})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request: \"params\" must be an object or an array"}})"},
      {R"({"jsonrpc":"2.0","id":5})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","id":6,"result":1,"error":{"code":1,"message":"m"}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","result":1})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"},
      {R"({"jsonrpc":"2.0","id":8,"error":{"code":"x","message":"m"}})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32600,)"},
  };
  for (const auto& c : cases) {
    // Batches are allowed here on purpose: none of the cases is an array, so `batch` must stay
    // false even so.
    auto payload = read_payload(c.text, true);
    ASSERT_EQ(payload.entries.size(), 1u) << c.text;
    EXPECT_FALSE(payload.batch) << c.text;
    EXPECT_FALSE(payload.entries[0].message) << c.text;
    auto answer = answers_of(payload);
    // Only the start is compared, since some cases stop before the message text and answers_of
    // adds a line end after each answer. An answer shorter than expected makes substr return all
    // of it, so the comparison fails instead of throwing.
    EXPECT_EQ(answer.substr(0, c.answer_start.size()), c.answer_start) << c.text;
  }
}

// A number past a double's range is the value's fault, for the call's own
// reader to refuse: the request still reads, with its id, alone or in a
// batch beside others.
TEST(JsonRpc, ANumberOutOfRangeKeepsItsRequest) {
  // The largest double is about 1.8e308, so 1e309 is valid JSON that no finite double can hold.
  const std::string huge = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"arguments":{"n":1e309}}})";
  auto alone = read_payload(huge, false);
  ASSERT_EQ(alone.entries.size(), 1u);
  ASSERT_TRUE(alone.entries[0].message);
  EXPECT_EQ(alone.entries[0].message->id, json::Value(7));
  // `n` points into the message owned by `alone`, so `alone` has to stay alive and unchanged while
  // it is used.
  const json::Value* n = alone.entries[0].message->params->as_object().find("arguments")->as_object().find("n");
  ASSERT_TRUE(n);
  // The number keeps a kind of its own instead of becoming infinity or failing the whole parse,
  // which lets a later reader name the argument at fault.
  EXPECT_EQ(n->kind(), json::Value::Kind::out_of_range_number);
  // The entries come back in the order of the array, and the huge number in the first does not
  // disturb the second.
  auto batch = read_payload("[" + huge + R"(,{"jsonrpc":"2.0","id":8,"method":"ping"}])", true);
  ASSERT_EQ(batch.entries.size(), 2u);
  EXPECT_EQ(batch.entries[0].message->id, json::Value(7));
  EXPECT_EQ(batch.entries[1].message->id, json::Value(8));
  // Out of range as the id itself, the id cannot be read back.
  auto as_id = read_payload(R"({"jsonrpc":"2.0","id":1e309,"method":"ping"})", false);
  ASSERT_FALSE(as_id.entries[0].message);
  // The first 30 characters end just inside the "error" key, which is enough to show an error
  // answer with a null id without fixing its code or wording.
  EXPECT_EQ(answers_of(as_id).substr(0, 30), R"({"jsonrpc":"2.0","id":null,"er)");
}

TEST(JsonRpc, BatchesOnlyWhereAllowed) {
  // One element of each sort: a request, a notification and a value that is no message.
  const std::string_view batch =
      R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"n"},7])";

  // When batches are off the array is refused as a whole: one answer with a null id, and nothing
  // for the elements, not even for the request with id 1.
  auto refused = read_payload(batch, false);
  EXPECT_FALSE(refused.batch);
  EXPECT_EQ(answers_of(refused),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported in this protocol revision"}})"
            "\n");

  auto accepted = read_payload(batch, true);
  ASSERT_TRUE(accepted.batch);
  ASSERT_EQ(accepted.entries.size(), 3u);
  EXPECT_EQ(accepted.entries[0].message->kind, MessageKind::request);
  EXPECT_EQ(accepted.entries[1].message->kind, MessageKind::notification);
  // The bad element costs only its own entry; the two before it still read as messages.
  EXPECT_FALSE(accepted.entries[2].message);
  EXPECT_EQ(answers_of(accepted),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: a message must be a JSON object"}})"
            "\n");

  // An empty batch is one invalid request, answered alone.
  auto empty = read_payload("[]", true);
  EXPECT_FALSE(empty.batch);
  EXPECT_EQ(answers_of(empty),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: a batch must not be empty"}})"
            "\n");
}

TEST(JsonRpc, WritesAnswersAndNotifications) {
  EXPECT_EQ(json::serialize(result_answer(json::Value("r1"), json::Object{})),
            R"({"jsonrpc":"2.0","id":"r1","result":{}})");
  // With std::nullopt as the third field the "data" member is left out altogether, not written as
  // null; the next check fills it and expects it after the message.
  EXPECT_EQ(json::serialize(error_answer(
                json::Value(9), {rpc_code::invalid_params, "tool not found", std::nullopt})),
            R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"tool not found"}})");
  EXPECT_EQ(json::serialize(error_answer(
                json::Value(9), {rpc_code::invalid_params, "m",
                                 json::Object{{"available_prompts", json::Array{}}}})),
            R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"m","data":{"available_prompts":[]}}})");
  EXPECT_EQ(json::serialize(notification_message("notifications/resources/list_changed")),
            R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})");
  // Request ids 1 and "1" are different requests.
  EXPECT_NE(request_id_key(json::Value(1)), request_id_key(json::Value("1")));
}

}  // namespace
}  // namespace quarnel::mcp
