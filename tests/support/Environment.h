// Setting and taking away this process's environment variables, which the C
// libraries of the two systems spell differently: EnvironmentPosix.cpp, EnvironmentWindows.cpp.
#pragma once

void setVariable(const char* name, const char* value);
void unsetVariable(const char* name);
// False where a variable set to nothing is not set at all (Windows).
bool keepsEmptyValues();
