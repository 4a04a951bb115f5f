// One adapter's upload session: its link, the image it sends, the boot-loader
// protocol and the upload sequence. Sessions share nothing writable, so each
// can run on its own thread against its own adapter.
#pragma once

#include "link/Link.h"
#include "upload/ImageFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

enum class UploadOutcome {
    Flashed,  // sent and verified: "Memory Flashed"
    Failed,   // reported in the status field (and a message box where one is due)
    Stopped,  // the reporter stopped it; nothing more was sent
};

// The verify stage's status text after every block read back: where the run is, not
// how a step ended.
inline constexpr std::string_view VerifyText = "verify..........";

// Gives the sequence its image when the sequence reaches the load step: the
// window reads the file anew on each run, the command line hands over the one
// image it loaded for every adapter. A fault is reported under ImageFileName,
// the window's file: a front end that loads another file checks it before it
// starts a session.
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

private:
    UploadOutcome SendAndVerify(const ImageLoader& load, std::span<uint8_t, ImageBufferSize> readBackArea);
    UploadOutcome Fail(std::string_view statusText);

    // Boot-loader frames the upload sequence drives.
    int SendHexByte(uint8_t b);
    int ReadAcknowledgement();
    int SendVerifyCommand();
    int ReadBackBlock();
    uint8_t ReadBackByte(std::size_t pair) const;
};
