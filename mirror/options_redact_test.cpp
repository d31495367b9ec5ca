#include "mirror/options_redact.h"

#include <gtest/gtest.h>

namespace quarnel::mirror {
namespace {

TEST(RedactMirrorOptions, MasksEverySecretAndKeepsTheRest) {
  const std::pair<const char*, const char*> kHeaders[] = {
      {"Authorization: Bearer abc", "Authorization: ********"},
      {"cookie:a=1", "cookie: ********"},
      {"X-Api-Key:  k ", "X-Api-Key: ********"},
      {" X-Auth-Token : t", " X-Auth-Token : ********"},
      {"Accept-Language: hr", "Accept-Language: hr"},
      // The crawl's rule: only the plain headers keep their values.
      {"X-Plain-Looking: SECRET", "X-Plain-Looking: ********"},
      {"X-Trace:visible", "X-Trace: ********"},
      {"Origin: https://user:pw@site.test", "Origin: https://user:********@site.test"},
      {"referer:https://u:p@site.test/a b", "referer:https://u:********@site.test/a b"},
      {"Referer: https://user@site.test/", "Referer: https://user@site.test/"},
      {"Authorization:", "Authorization:"},  // nothing to hide
      {"X-Empty:   ", "X-Empty:   "},
      {"no colon", "no colon"},
  };
  for (const auto& [line, shown] : kHeaders) EXPECT_EQ(mask_header_line(line), shown) << line;

  MirrorOptions options = MirrorOptions::defaults();
  options.urls = {"https://u:secret@site/", "https://site/"};
  options.headers = {"Cookie: s=1", "Accept: */*"};
  options.http_user = "u";
  options.http_password = "pw";
  options.proxy = "http://p:pp@proxy:3128";
  options.referer = "https://u:rr@site/from";
  const MirrorOptions shown = redact_mirror_options(options);
  EXPECT_EQ(shown.urls, (std::vector<std::string>{"https://u:********@site/", "https://site/"}));
  EXPECT_EQ(shown.headers, (std::vector<std::string>{"Cookie: ********", "Accept: */*"}));
  EXPECT_EQ(shown.http_user, "u");
  EXPECT_EQ(shown.http_password, "********");
  EXPECT_EQ(shown.proxy, "http://p:********@proxy:3128");
  EXPECT_EQ(shown.referer, "https://u:********@site/from");
  EXPECT_EQ(options.http_password, "pw");  // the record keeps its secrets
  MirrorOptions empty = MirrorOptions::defaults();
  empty.http_password = "";
  EXPECT_EQ(redact_mirror_options(empty).http_password, "");
}

}  // namespace
}  // namespace quarnel::mirror
