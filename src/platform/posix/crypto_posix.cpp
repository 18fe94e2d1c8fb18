#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>

#include "platform/crypto.h"

namespace pelloquin {

Result<Digest> sha256(std::string_view data) {
  Digest out{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != out.size()) {
    return Error::make("SHA-256 failed");
  }
  return out;
}

Result<Digest> hmacSha256(std::string_view key, std::string_view message) {
  Digest out{};
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(),
           &size) == nullptr ||
      size != out.size()) {
    return Error::make("HMAC-SHA-256 failed");
  }
  return out;
}

// Straight from the kernel's random source: no library start-up on the way
// to the session key.
Error fillRandom(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error::fromErrno("the random source failed", errno);
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace pelloquin
