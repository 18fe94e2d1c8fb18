#include <windows.h>
// needs the types that windows.h declares
#include <bcrypt.h>

#include "platform/crypto.h"

namespace pelloquin {
namespace {

// Owns an algorithm provider handle.
class AlgorithmHandle {
 public:
  AlgorithmHandle() = default;
  AlgorithmHandle(const AlgorithmHandle&) = delete;
  AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
  ~AlgorithmHandle() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  BCRYPT_ALG_HANDLE* put() { return &handle_; }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Owns a hash object handle.
class HashHandle {
 public:
  HashHandle() = default;
  HashHandle(const HashHandle&) = delete;
  HashHandle& operator=(const HashHandle&) = delete;
  ~HashHandle() {
    if (handle_) BCryptDestroyHash(handle_);
  }
  BCRYPT_HASH_HANDLE* put() { return &handle_; }
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

Result<Digest> digest(std::string_view key, std::string_view data, bool keyed) {
  AlgorithmHandle algorithm;
  NTSTATUS status = BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr,
                                                keyed ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0);
  if (!BCRYPT_SUCCESS(status)) return Error::make("BCryptOpenAlgorithmProvider failed", status);
  HashHandle hash;
  auto* secret = keyed ? reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())) : nullptr;
  status = BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, secret,
                            keyed ? static_cast<ULONG>(key.size()) : 0, 0);
  if (!BCRYPT_SUCCESS(status)) return Error::make("BCryptCreateHash failed", status);
  status = BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                          static_cast<ULONG>(data.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return Error::make("BCryptHashData failed", status);
  Digest out{};
  status = BCryptFinishHash(hash.get(), out.data(), static_cast<ULONG>(out.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return Error::make("BCryptFinishHash failed", status);
  return out;
}

}  // namespace

Result<Digest> sha256(std::string_view data) { return digest({}, data, false); }

Result<Digest> hmacSha256(std::string_view key, std::string_view message) {
  return digest(key, message, true);
}

Error fillRandom(std::span<std::uint8_t> out) {
  NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) return Error::make("BCryptGenRandom failed", status);
  return {};
}

}  // namespace pelloquin
