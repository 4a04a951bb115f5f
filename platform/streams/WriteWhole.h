// Text to a descriptor the program was given: standard error, for one.
#pragma once

#include <string_view>

// Writes all of `text`, going on after an interrupted call; gives up on an error
// (a full disk, a closed pipe): the runs go on regardless.
void writeWhole(int fd, std::string_view text);
