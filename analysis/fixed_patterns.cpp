#include "analysis/fixed_patterns.h"

namespace quarnel::analysis::patterns {
namespace {

// The patterns read bytes as UTF-8; callers hand in valid UTF-8 text.
const re2::RE2& compiled(const char* pattern) {
  // Leaked on purpose: the patterns live until the process ends and must not
  // be destroyed while a late worker thread still matches with them.
  return *new re2::RE2(pattern);
}

}  // namespace

const re2::RE2& tag() {
  static const re2::RE2& re = compiled(R"((?s)<[^>]*>)");
  return re;
}

const re2::RE2& script_style_comment() {
  static const re2::RE2& re =
      compiled(R"((?is)<script\b.*?</script>|<style\b.*?</style>|<!--.*?-->)");
  return re;
}

const re2::RE2& percent_escape() {
  static const re2::RE2& re = compiled(R"(%[0-9A-Fa-f]{2})");
  return re;
}

const re2::RE2& high_byte_escape() {
  static const re2::RE2& re = compiled(R"(%[89A-Fa-f][0-9A-Fa-f])");
  return re;
}

const re2::RE2& raw_title() {
  static const re2::RE2& re = compiled(R"((?is)<title\b[^>]*>(.*?)</title>)");
  return re;
}

const re2::RE2& raw_h1() {
  static const re2::RE2& re = compiled(R"((?is)<h1\b[^>]*>(.*?)</h1>)");
  return re;
}

const re2::RE2& meta_or_link() {
  static const re2::RE2& re = compiled(R"((?is)<(meta|link)\b[^>]*>)");
  return re;
}

const re2::RE2& tag_attribute() {
  static const re2::RE2& re = compiled(
      R"re((?is)\b([a-z][a-z0-9:_\-]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))re");
  return re;
}

}  // namespace quarnel::analysis::patterns
