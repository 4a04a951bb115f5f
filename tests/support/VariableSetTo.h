// An environment variable set for one test, and taken away after.
#pragma once

#include "tests/support/Environment.h"

class VariableSetTo {
public:
    VariableSetTo(const char* name, const char* value) : name(name) { setVariable(name, value); }
    ~VariableSetTo() { unsetVariable(name); }
    VariableSetTo(const VariableSetTo&) = delete;
    VariableSetTo& operator=(const VariableSetTo&) = delete;

private:
    const char* name;
};
