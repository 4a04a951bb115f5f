// The system's cryptography: the SHA-256 that names an image, the random bytes of a run's id.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr std::size_t Sha256Bytes = 32;
using Sha256 = std::array<uint8_t, Sha256Bytes>;

// nullopt only where the system cannot compute it (out of memory).
std::optional<Sha256> sha256(std::span<const uint8_t> bytes);

// Fills `bytes` from the system's cryptographic generator; false where it has none to give.
bool randomBytes(std::span<uint8_t> bytes);
