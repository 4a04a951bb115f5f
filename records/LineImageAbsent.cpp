#include "records/LineImage.h"

// This build has no database client, where the releases are.
std::variant<LineImage, std::string> lineImage(const LineChoice&, std::span<std::uint8_t, ImageBufferSize>)
{
    return std::string("--line: this build has no database client to fetch a line's release from");
}

// Never asked for: without a database no station has a line.
std::unique_ptr<LineFollower> followLine(const LineChoice&, const LineImage&, ReleaseChanged, ReleasesWithdrawn,
                                         FollowerWarning)
{
    return nullptr;
}
