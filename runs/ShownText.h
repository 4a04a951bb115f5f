// What stations wrote (names, serial numbers, statuses, box texts), fit to be shown on a
// terminal, in a line of a log or in a window: nothing in it can move the cursor, clear a
// line or start a terminal's command.
#pragma once

#include <string>
#include <string_view>

// `text` with each C0 control and DEL as "\x1b", each C1 control as "\u009b" and each byte
// that is not UTF-8 as "\xff"; letters of every script stay as they are.
std::string printable(std::string_view text);

// True where `text` is valid UTF-8.
bool isUtf8(std::string_view text);
