#include "runs/FlashImage.h"

#include "platform/crypto/Crypto.h"
#include "platform/files/PathText.h"

#include <cstdio>

std::variant<FlashImage, std::string> loadFlashImage(const std::string& path, std::span<uint8_t, ImageBufferSize> buffer)
{
    const ImageLoad load = loadImageFile(pathOf(path), buffer);
    if (load.fault != ImageFileFault::None)
        return reportOf(load.fault, path).messageBox;
    return FlashImage{path, load.image, static_cast<int32_t>(load.image.size() / PageSize), sha256Hex(load.image)};
}

std::optional<std::string> partPageNote(const FlashImage& image)
{
    const std::size_t sent = static_cast<std::size_t>(image.pages) * PageSize;
    if (image.bytes.size() == sent)
        return std::nullopt;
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
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}
