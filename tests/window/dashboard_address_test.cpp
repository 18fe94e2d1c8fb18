#include <gtest/gtest.h>

#include "window/dashboard_address.h"

namespace pelloquin {
namespace {

const std::string kWindowKey = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde";

TEST(DashboardAddress, AcceptsOnlyPlainHttpToTheLoopbackAddressWithAPortAndTheRootPath) {
  struct Case {
    std::string address;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1:49152/#" + kWindowKey, true},
      {"http://127.0.0.1:49152/", true},
      {"http://127.0.0.1:1/?anything#x", true},
      {"https://127.0.0.1:49152/#" + kWindowKey, false},
      {"http://localhost:49152/#" + kWindowKey, false},
      {"http://127.0.0.1/#" + kWindowKey, false},
      {"http://127.0.0.1:/#" + kWindowKey, false},
      {"http://127.0.0.1:49152#" + kWindowKey, false},
      {"http://127.0.0.1:49152", false},
      {"http://127.0.0.1:49152/index.html", false},
      {"http://127.0.0.2:49152/", false},
      {"http://127.0.0.1:99999/", false},
      {"http://127.0.0.1:80a/", false},
      {"http://[::1]:49152/", false},
      {"127.0.0.1:49152/", false},
      {"", false},
      {"http://127.0.0.1:49152/ #", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(acceptDashboardAddress(c.address).has_value(), c.accepted) << c.address;
  }
}

TEST(DashboardAddress, KeepsTheWholeAddressForTheFirstNavigationButNotTheKeyInTheAllowedPart) {
  const std::string address = "http://127.0.0.1:49152/#" + kWindowKey;
  std::optional<Url> target = acceptDashboardAddress(address);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->toString(), address);

  Url allowed = allowedPartOf(*target);
  EXPECT_EQ(allowed.toString(), "http://127.0.0.1:49152/");
  EXPECT_FALSE(allowed.fragment);
  EXPECT_FALSE(allowed.userInfo);
}

TEST(DashboardAddress, AllowsNavigationOnlyBackToTheDashboardPage) {
  const Url allowed =
      allowedPartOf(*acceptDashboardAddress("http://127.0.0.1:49152/#" + kWindowKey));
  struct Case {
    std::string uri;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:49152/", true},
      {"http://127.0.0.1:49152/#" + kWindowKey, true},
      {"http://127.0.0.1:49152/#other", true},
      {"http://127.0.0.1:49152/#", true},
      {"HTTP://127.0.0.1:49152/", true},
      {"http://127.0.0.1:49152/?", true},
      {"http://@127.0.0.1:49152/", false},
      {"http://:@127.0.0.1:49152/", false},
      {"http://user:secret@127.0.0.1:49152/", false},
      {"https://127.0.0.1:49152/", false},
      {"http://127.0.0.1:49153/", false},
      {"http://127.0.0.1/", false},
      {"http://localhost:49152/", false},
      {"http://127.0.0.1:49152/api/tools", false},
      {"http://127.0.0.1:49152/index.html", false},
      {"http://127.0.0.1:49152", false},
      {"http://127.0.0.1:49152/?a=1", false},
      {"http://127.0.0.1:49152/%2F", false},
      {"https://example.com/", false},
      {"about:blank", false},
      {"javascript:alert(1)", false},
      {"file:///C:/Windows/win.ini", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(allowsNavigation(allowed, c.uri), c.allowed) << c.uri;
}

TEST(DashboardAddress, ComparesTheRawQueryOfTheDashboardAddressByteForByte) {
  const Url allowed = allowedPartOf(*acceptDashboardAddress("http://127.0.0.1:8/?a=1%20#k"));
  EXPECT_TRUE(allowsNavigation(allowed, "http://127.0.0.1:8/?a=1%20#other"));
  EXPECT_FALSE(allowsNavigation(allowed, "http://127.0.0.1:8/?a=1+"));
  EXPECT_FALSE(allowsNavigation(allowed, "http://127.0.0.1:8/?A=1%20"));
  EXPECT_FALSE(allowsNavigation(allowed, "http://127.0.0.1:8/"));
}

}  // namespace
}  // namespace pelloquin
