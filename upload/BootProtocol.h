// The boot loader's wire format, as far as the upload sequence needs it
// beyond the frame members of Session.
#pragma once

#include <cstdint>
#include <span>

// The two's complement of the 8-bit sum: the covered bytes and the checksum add up to 0.
uint8_t checksumOf(std::span<const uint8_t> bytes);
