#include "runs/FlashImage.h"

#include <openssl/evp.h>

#include <cstdio>

std::variant<FlashImage, std::string> loadFlashImage(const std::string& path, std::span<uint8_t, ImageBufferSize> buffer)
{
    const ImageLoad load = loadImageFile(path, buffer);
    if (load.fault != ImageFileFault::None)
        return reportOf(load.fault, path).messageBox;
    return FlashImage{path, load.image, static_cast<int32_t>(load.image.size() / PageSize), sha256Hex(load.image)};
}

std::string sha256Hex(std::span<const uint8_t> bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fails only when the library cannot allocate; an empty digest then shows it.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}
