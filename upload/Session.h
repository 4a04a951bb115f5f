// One adapter's upload session: its link, the image it sends, the boot-loader
// protocol and the upload sequence. Sessions share nothing writable, so each
// can run on its own thread against its own adapter.
#pragma once

#include "link/Link.h"
#include "upload/ImageFile.h"

#include <cstdint>
#include <functional>
#include <span>

enum class UploadOutcome {
    Flashed,  // sent and verified: "Memory Flashed"
    Failed,   // reported in the status field (and a message box where one is due)
    Stopped,  // the reporter stopped it; nothing more was sent
};

// Gives the sequence its image when the sequence reaches the load step: the
// window reads the file anew on each run, the command line hands over the one
// image it loaded for every adapter.
using ImageLoader = std::function<ImageLoad()>;

class Session : public Link {
public:
    using Link::Link;

    // The upload sequence: load, header, page count, pages, verify.
    UploadOutcome UploadSequence(const ImageLoader& load);

    // Boot-loader protocol.
    int SendBootHeader();
    int SendNumPages();
    static char HexHighDigit(unsigned char b);
    static char HexLowDigit(unsigned char b);
    static unsigned char HexDigitValue(char c);

    std::span<const uint8_t> ImageBuffer;  // the image of the last load, read only
    int32_t NumPages = 0;                  // whole pages of that image
};
