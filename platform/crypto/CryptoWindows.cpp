/*
 * SHA-256 and random bytes from the Windows CNG functions. Hashing opens a provider, makes a hash
 * object on it, feeds the input in pieces and finishes into the digest; one flag carries the first
 * failure past the later steps to the cleanup they all share.
 */
#include "platform/crypto/Crypto.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

std::optional<Sha256> sha256(std::span<const uint8_t> bytes)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return std::nullopt;
    Sha256 digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool hashed = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData takes at most a ULONG's worth of bytes a call.
    constexpr std::size_t LargestPiece = std::size_t{1} << 30;
    // Empty input skips the loop and still gets its digest; 2.5 GiB takes three calls of 1, 1 and
    // 0.5 GiB.
    for (std::size_t done = 0; hashed && done < bytes.size(); done += LargestPiece) {
        const auto piece = bytes.subspan(done, std::min(LargestPiece, bytes.size() - done));
        hashed = BCRYPT_SUCCESS(
            BCryptHashData(hash, const_cast<PUCHAR>(piece.data()), static_cast<ULONG>(piece.size()), 0));
    }
    hashed = hashed && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    // Destroyed before the provider it was made on; still null where creating it failed.
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!hashed)
        return std::nullopt;
    return digest;
}

bool randomBytes(std::span<uint8_t> bytes)
{
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}
