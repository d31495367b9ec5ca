/*
 * Builds a JSON value by recursive descent: objects and arrays are walked here so that their keys
 * can be checked, while other values go to the reader's own read_value. The first failure leaves
 * its reason in the reader and unwinds as false through the levels above it, and
 * read_strict_document turns that reason into the returned text.
 */
#include "updater/strict_document.h"

#include <set>
#include <vector>

#include "core/json/text_reader.h"

namespace quarnel::updater {
namespace {

using core::json::TextReader;
using core::json::Value;

bool read_value(TextReader& in, Value& out) {
  const int c = in.peek_token();
  if (c == '{') {
    if (!in.enter()) return false;
    std::vector<core::json::Member> members;
    // One set per object, so a key may recur at another depth: {"a": {"a": 1}} passes, while {"a":
    // 1, "a": 2} fails at the second "a".
    std::set<std::string, std::less<>> seen;
    bool first = true;
    std::string_view key;
    for (;;) {
      const int k = in.next_key(first, key);
      if (k < 0) return false;
      if (k == 0) break;
      std::string owned(key);  // the view lives only until the next read
      if (!seen.insert(owned).second) return in.fail("duplicate key `" + owned + "`");
      Value value;
      if (!in.read_colon() || !read_value(in, value)) return false;
      members.push_back({std::move(owned), std::move(value)});
    }
    in.bump();
    in.leave();
    out = Value(core::json::Object::from_members(std::move(members)));
    return true;
  }
  if (c == '[') {
    if (!in.enter()) return false;
    core::json::Array elements;
    bool first = true;
    for (;;) {
      const int e = in.next_element(first);
      if (e < 0) return false;
      if (e == 0) break;
      Value value;
      if (!read_value(in, value)) return false;
      elements.push_back(std::move(value));
    }
    in.bump();
    in.leave();
    out = Value(std::move(elements));
    return true;
  }
  return in.read_value(out);
}

}  // namespace

core::Result<Value, std::string> read_strict_document(std::string_view text) {
  TextReader in(text, core::json::FloatStyle::record);
  Value value;
  if (!read_value(in, value) || !in.finish()) return core::fail(in.take_error().to_string());
  return value;
}

}  // namespace quarnel::updater
