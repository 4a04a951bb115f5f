// An environment variable set for one test, and taken away after.
#pragma once

#include <cstdlib>

class VariableSetTo {
public:
    VariableSetTo(const char* name, const char* value) : name(name) { ::setenv(name, value, 1); }
    ~VariableSetTo() { ::unsetenv(name); }
    VariableSetTo(const VariableSetTo&) = delete;
    VariableSetTo& operator=(const VariableSetTo&) = delete;

private:
    const char* name;
};
