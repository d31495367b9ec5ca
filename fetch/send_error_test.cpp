#include "fetch/send_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fetch/header_text.h"

namespace quarnel::fetch {
namespace {

TEST(ClassifySendError, FirstMatchingRuleDecides) {
  struct Case {
    std::string message;
    std::optional<int> os_error;
    bool client_timeout;
    FetchErrorKind kind;
    bool retryable;
  } cases[] = {
      {"Timeout was reached: Operation timed out after 30000 ms", std::nullopt, true,
       FetchErrorKind::timeout, true},
      {"x: operation timed out", std::nullopt, false, FetchErrorKind::timeout, true},
      {"connect failed", ETIMEDOUT, false, FetchErrorKind::timeout, true},
      {"dns error: Couldn't resolve host name", std::nullopt, false, FetchErrorKind::dns, false},
      {"Temporary failure in name resolution", std::nullopt, false, FetchErrorKind::dns, false},
      {"Couldn't connect to server", ECONNREFUSED, false, FetchErrorKind::connection_refused, true},
      {"tcp: Connection refused", std::nullopt, false, FetchErrorKind::connection_refused, true},
      {"SSL peer certificate or SSH remote key was not OK", std::nullopt, false,
       FetchErrorKind::tls, false},
      {"OpenSSL error", std::nullopt, false, FetchErrorKind::tls, false},
      {"corrupt message", std::nullopt, false, FetchErrorKind::tls, false},
      {"Failure when receiving data from the peer", ECONNRESET, false, FetchErrorKind::other,
       true},
  };
  for (const auto& c : cases) {
    SendError e = classify_send_error(c.message, c.os_error, c.client_timeout);
    EXPECT_EQ(e.kind, c.kind) << c.message;
    EXPECT_EQ(e.retryable, c.retryable) << c.message;
    EXPECT_EQ(e.message, c.message);  // case kept
  }
}

TEST(RedactUrlCredentials, MasksPasswordsOnly) {
  EXPECT_EQ(redact_url_credentials("Failed to connect to http://bob:s3cret@proxy:3128/ now"),
            "Failed to connect to http://bob:[redacted]@proxy:3128/ now");
  EXPECT_EQ(redact_url_credentials("socks5h://u:p@h and https://x:y@z"),
            "socks5h://u:[redacted]@h and https://x:[redacted]@z");
  EXPECT_EQ(redact_url_credentials("http://user@h/ http://h/a@b"), "http://user@h/ http://h/a@b");
  EXPECT_EQ(redact_url_credentials("no url"), "no url");
}

TEST(HeaderText, LookupsAndValidity) {
  HeaderPairs h = {{"set-cookie", "a=1"}, {"Content-Type", "text/html"}, {"set-cookie", "b=2"}};
  EXPECT_EQ(header_value(h, "CONTENT-TYPE"), "text/html");
  EXPECT_EQ(header_value(h, "location"), std::nullopt);
  EXPECT_EQ(header_values(h, "Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_FALSE(invalid_header_value_reason("a\tb \x80"));
  EXPECT_TRUE(invalid_header_value_reason("a\nb"));
  EXPECT_TRUE(invalid_header_value_reason("a\x7f"));
  EXPECT_FALSE(invalid_header_name_reason("x-test"));
  EXPECT_TRUE(invalid_header_name_reason("x test"));
  EXPECT_TRUE(invalid_header_name_reason(""));
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(511), "Network Authentication Required");
  EXPECT_EQ(reason_phrase(299), "");
  EXPECT_EQ(reason_phrase(600), "");
}

}  // namespace
}  // namespace quarnel::fetch
