#include <gtest/gtest.h>

#include <string>

#include "platform/base64url.h"
#include "platform/crypto.h"

namespace pelloquin {
namespace {

std::string hexOf(const Result<Digest>& digest) {
  EXPECT_TRUE(digest.ok()) << digest.error().message();
  return digest.ok() ? lowerHex(*digest) : "";
}

TEST(Sha256, MatchesTheFips180Examples) {
  EXPECT_EQ(hexOf(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexOf(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexOf(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hexOf(sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

struct HmacCase {
  std::string key;
  std::string data;
  std::string mac;
};

TEST(HmacSha256, MatchesTheRfc4231Vectors) {
  const HmacCase cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const HmacCase& c : cases) {
    EXPECT_EQ(hexOf(hmacSha256(c.key, c.data)), c.mac) << c.data;
  }
}

TEST(Base64Url, UsesTheUrlSafeAlphabetWithoutPadding) {
  auto encode = [](std::string s) {
    return base64Url({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg");
  EXPECT_EQ(encode("fo"), "Zm8");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foob"), "Zm9vYg");
  EXPECT_EQ(encode("\xfb\xff\xbf"), "-_-_");
  std::array<std::uint8_t, 32> key{};
  EXPECT_EQ(base64Url(key).size(), 43u);
}

TEST(RandomSource, FillsDistinctKeys) {
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_FALSE(fillRandom(a).failed());
  ASSERT_FALSE(fillRandom(b).failed());
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace pelloquin
