#include <windows.h>
// needs the types that windows.h declares
#include <bcrypt.h>

#include "platform/crypto.h"
#include "platform/unique_resource.h"

namespace pelloquin {
namespace {

// The owners of BCrypt's algorithm providers and hash objects.
struct AlgorithmProviderTraits {
  using Value = BCRYPT_ALG_HANDLE;
  static Value empty() { return nullptr; }
  static bool held(Value value) { return value != nullptr; }
  static void release(Value value) { BCryptCloseAlgorithmProvider(value, 0); }
};

struct HashTraits {
  using Value = BCRYPT_HASH_HANDLE;
  static Value empty() { return nullptr; }
  static bool held(Value value) { return value != nullptr; }
  static void release(Value value) { BCryptDestroyHash(value); }
};

using AlgorithmHandle = UniqueResource<AlgorithmProviderTraits>;
using HashHandle = UniqueResource<HashTraits>;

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
