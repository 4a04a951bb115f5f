// What the station tells the operator, oldest first, kept short over a shift: a notice
// said again counts on its own line ("... (3 times)"), and only the newest lines stay.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// As many lines as fit under the station window's tiles without crowding them out.
inline constexpr std::size_t NoticeLimit = 20;

class Notices {
public:
    // A new line, or one more time on the line that says the same.
    void add(std::string text);
    // Every line kept, oldest first, as shown.
    std::vector<std::string> lines() const;
    // The lines new or said again since the last call, oldest first, as shown.
    std::vector<std::string> take();

private:
    struct Line {
        std::string text;
        int times = 1;
        bool taken = false;
    };
    static std::string shown(const Line& line);

    std::deque<Line> kept;
};
