// The process-wide cursor override: the hourglass while the tool is busy.
#pragma once

enum class ScreenCursor { Default, HourGlass };

void SetScreenCursor(ScreenCursor cursor);
ScreenCursor CurrentScreenCursor();
