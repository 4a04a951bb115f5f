// What the station tells the operator, oldest first.
#pragma once

#include <string>
#include <vector>

class Notices {
public:
    void add(std::string text);
    // What was added since the last call, oldest first.
    std::vector<std::string> take();

private:
    std::vector<std::string> untold;
};
