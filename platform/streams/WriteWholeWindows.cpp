#include "platform/streams/WriteWhole.h"

#include <io.h>

#include <algorithm>
#include <climits>

void writeWhole(int fd, std::string_view text)
{
    for (std::size_t done = 0; done < text.size();) {
        const auto piece = static_cast<unsigned>(std::min<std::size_t>(text.size() - done, INT_MAX));
        const int written = _write(fd, text.data() + done, piece);
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}
