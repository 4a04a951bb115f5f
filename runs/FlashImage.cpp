/*
 * Loads an image file into the caller's buffer, counts its whole pages and takes its digest, and
 * converts between bytes and hexadecimal text. The digest covers the whole file, including a last
 * part page that is not sent.
 */
#include "runs/FlashImage.h"

#include "platform/crypto/Crypto.h"
#include "platform/files/PathText.h"
#include "upload/Session.h"

#include <cstdio>

std::variant<FlashImage, std::string> loadFlashImage(const std::string& path, std::span<uint8_t, ImageBufferSize> buffer)
{
    const ImageLoad load = loadImageFile(pathOf(path), buffer);
    if (load.fault != ImageFileFault::None)
        return reportOf(load.fault, path).messageBox;
    // The division rounds down, so a part page at the end is not counted.
    const auto pages = static_cast<int32_t>(load.image.size() / PageSize);
    // Its modules would be sent nothing and called flashed: a truncated download, most likely.
    if (pages == 0)
        return path + ": " + std::to_string(load.image.size()) + " bytes, not one whole page of " +
               std::to_string(PageSize) + ": nothing to flash";
    // `bytes` is a view, so the buffer must stay alive and unchanged while the FlashImage is in
    // use.
    return FlashImage{path, load.image, pages, sha256Hex(load.image)};
}

std::optional<std::string> partPageNote(const FlashImage& image)
{
    const std::size_t sent = static_cast<std::size_t>(image.pages) * PageSize;
    if (image.bytes.size() == sent)
        return std::nullopt;
    // `pages` was rounded down, so `sent` does not exceed the size and the difference cannot wrap.
    return image.path + ": " + std::to_string(image.bytes.size()) + " bytes, " + std::to_string(image.pages) +
           " whole pages; the last " + std::to_string(image.bytes.size() - sent) + " bytes are not sent";
}

std::string sha256Hex(std::span<const uint8_t> bytes)
{
    // Fails only when the system cannot allocate; an empty digest then shows it.
    const auto digest = sha256(bytes);
    return digest ? lowerHex(*digest) : std::string();
}

std::string lowerHex(std::span<const uint8_t> bytes)
{
    std::string hex;
    for (const uint8_t byte : bytes) {
        char pair[3];
        // The zero padding keeps two digits for small values, 0x0a as "0a"; bytesOfHex relies on
        // pairs.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

std::optional<std::vector<uint8_t>> bytesOfHex(std::string_view hex)
{
    constexpr unsigned char LargestDigit = 15;
    constexpr unsigned NibbleBits = 4;
    // Empty text passes this check and gives an empty vector, not nullopt.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const unsigned char high = Session::HexDigitValue(hex[at]);
        const unsigned char low = Session::HexDigitValue(hex[at + 1]);
        // One bad digit discards the bytes already converted.
        if (high > LargestDigit || low > LargestDigit)
            return std::nullopt;
        // "2f" gives 2 << 4 | 15 = 47.
        bytes.push_back(static_cast<uint8_t>(high << NibbleBits | low));
    }
    return bytes;
}
