/*
 * Tests the Basic and Digest header values against known results, then the parts that vary: the
 * nonce count, the random client nonce, the form without qop, refused challenges and the encoding
 * of user names. Most Digest tests parse a challenge text first and pass the result on, so they
 * cover the parser as well.
 */
#include "fetch/http_auth.h"

#include <gtest/gtest.h>

namespace quarnel::fetch {
namespace {

TEST(BasicAuthorization, EncodesUserColonPassword) {
  EXPECT_EQ(basic_authorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // With both parts empty the colon is still encoded, as a single byte that needs two padding
  // signs.
  EXPECT_EQ(basic_authorization("", ""), "Basic Og==");
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  EXPECT_EQ(base64_encode("abc"), "YWJj");
}

// The worked examples of RFC 7616, section 3.9.1.
constexpr std::string_view kChallenge =
    R"( realm="http-auth@example.org", qop="auth, auth-int", algorithm=%s, )"
    R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
    R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";

// Puts the algorithm name in place of the two characters "%s"; the string is never used as a
// printf format.
std::string challenge_with(std::string_view algorithm) {
  std::string c(kChallenge);
  c.replace(c.find("%s"), 2, algorithm);
  return c;
}

TEST(DigestAuthorization, MatchesRfc7616Examples) {
  struct Case {
    std::string_view algorithm, response;
  } cases[] = {
      {"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
      {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
  };
  for (const auto& c : cases) {
    auto challenge = parse_digest_challenge(challenge_with(c.algorithm));
    ASSERT_TRUE(challenge) << c.algorithm;
    // The client nonce is passed in because a random one would change the response on each run.
    auto answer = digest_authorization(*challenge, "GET", "/dir/index.html", "Mufasa",
                                       "Circle of Life",
                                       "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
    ASSERT_TRUE(answer.ok());
    EXPECT_NE(answer->find("response=\"" + std::string(c.response) + "\""), std::string::npos)
        << *answer;
    EXPECT_TRUE(answer->starts_with("Digest username=\"Mufasa\", realm=\"http-auth@example.org\""));
    // The challenge offers both auth and auth-int, and auth is chosen. The count is 1 because each
    // case parses its own challenge.
    EXPECT_NE(answer->find("qop=auth, nc=00000001, cnonce="), std::string::npos);
    EXPECT_NE(answer->find("opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\""),
              std::string::npos);
  }
}

TEST(DigestAuthorization, CountsNoncesAndPicksFreshClientNonces) {
  auto challenge = parse_digest_challenge(challenge_with("MD5"));
  ASSERT_TRUE(challenge);
  // Both calls share one challenge object, which is what makes the count go from 1 to 2.
  auto a = digest_authorization(*challenge, "GET", "/", "u", "p");
  auto b = digest_authorization(*challenge, "GET", "/", "u", "p");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->find("nc=00000001"), std::string::npos);
  EXPECT_NE(b->find("nc=00000002"), std::string::npos);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(challenge->nonce_count, 2u);
}

TEST(DigestChallenge, ParsesOrRefuses) {
  // The leading space stands for the one left after the word "Digest"; the parser skips it.
  auto legacy = parse_digest_challenge(R"( realm="r", nonce="n")");
  ASSERT_TRUE(legacy);
  EXPECT_FALSE(legacy->qop_auth);
  auto answer = digest_authorization(*legacy, "GET", "/a?b", "u", "p");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->find("qop="), std::string::npos);  // RFC 2069 form without qop

  auto sess = parse_digest_challenge(R"(realm="r", nonce="n", algorithm=SHA-512-256-sess, qop=auth)");
  ASSERT_TRUE(sess);
  EXPECT_TRUE(sess->session);
  EXPECT_EQ(sess->algorithm, DigestAlgorithm::sha512_256);

  // In turn: no nonce; a quote left open, so that the realm becomes "r, nonce=" and the n after it
  // is not a comma; an unsupported algorithm; and a word with no equals sign.
  for (std::string_view bad : {R"(realm="r")", R"(realm="r, nonce="n")", R"(realm="r", nonce="n", algorithm=MD4)",
                               "garbage without equals"}) {
    EXPECT_FALSE(parse_digest_challenge(bad)) << bad;
  }
}

TEST(DigestAuthorization, QuotesAndEncodesUserNames) {
  auto c = parse_digest_challenge(R"(realm="r", nonce="n", qop="auth")");
  ASSERT_TRUE(c);
  // A quote is ASCII, so the name stays in the ordinary username field with a backslash added.
  auto quoted = digest_authorization(*c, "GET", "/", "a\"b", "p");
  EXPECT_NE(quoted->find(R"(username="a\"b")"), std::string::npos);
  // The bytes from 0x80 up switch the field to username*, while the letters J, s and n pass
  // through unencoded.
  auto unicode = digest_authorization(*c, "GET", "/", "J\xc3\xa4s\xc3\xb8n", "p");
  EXPECT_NE(unicode->find("username*=UTF-8''J%C3%A4s%C3%B8n"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::fetch
