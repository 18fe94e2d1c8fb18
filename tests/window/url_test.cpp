#include <gtest/gtest.h>

#include "window/url.h"

namespace pelloquin {
namespace {

TEST(Url, SplitsEveryComponentAndKeepsItsRawForm) {
  std::optional<Url> url = parseUrl("HTTP://u%40:p@[::1]:8080/a%2Fb/c?x=1&y=%20#frag?#more");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->userInfo, "u%40:p");
  EXPECT_EQ(url->hostName, "[::1]");
  EXPECT_EQ(url->port, "8080");
  EXPECT_EQ(url->host(), "[::1]:8080");
  EXPECT_EQ(url->path, "/a%2Fb/c");
  EXPECT_EQ(url->rawQuery, "x=1&y=%20");
  EXPECT_EQ(url->fragment, "frag?#more");
}

TEST(Url, TellsAbsentComponentsFromEmptyOnes) {
  std::optional<Url> bare = parseUrl("http://h");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->userInfo);
  EXPECT_FALSE(bare->port);
  EXPECT_EQ(bare->path, "");
  EXPECT_FALSE(bare->rawQuery);
  EXPECT_FALSE(bare->fragment);

  std::optional<Url> empty = parseUrl("http://@h/?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->userInfo, "");
  EXPECT_EQ(empty->rawQuery, "");
  EXPECT_EQ(empty->fragment, "");
  EXPECT_EQ(empty->toString(), "http://@h/?#");
}

TEST(Url, RefusesTextThatIsNoAbsoluteUrlWithAHost) {
  for (const char* text : {"", "h/", "//h/", "1http://h/", "http://", "http:///x", "http://h:x/",
                           "http://h:/", "http://h:123456/", "http://h h/", "http://h\t/",
                           "http://h\x7f/", "http://[zz]/", "http://h<script>/", "mailto:a@b"}) {
    EXPECT_FALSE(parseUrl(text)) << text;
  }
}

}  // namespace
}  // namespace pelloquin
