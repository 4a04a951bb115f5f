/*
 * SHA-256 and random bytes from OpenSSL; a call that fails in the library gives nullopt or false,
 * never a partly made digest.
 */
#include "platform/crypto/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

std::optional<Sha256> sha256(std::span<const uint8_t> bytes)
{
    Sha256 digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        return std::nullopt;
    return digest;
}

bool randomBytes(std::span<uint8_t> bytes)
{
    return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}
