#include "records/LineImage.h"

// This build has no database client, where the releases are.
std::variant<LineImage, std::string> lineImage(const LineChoice&, std::span<std::uint8_t, ImageBufferSize>)
{
    return std::string("--line: this build has no database client to fetch a line's release from");
}
