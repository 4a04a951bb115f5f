#include "tests/support/Environment.h"

#include <cstdlib>

// The C runtime's copy, which the driver libraries read with getenv (they share msvcrt).
void setVariable(const char* name, const char* value)
{
    ::_putenv_s(name, value);
}

// An empty value takes the variable away.
void unsetVariable(const char* name)
{
    ::_putenv_s(name, "");
}

bool keepsEmptyValues()
{
    return false;
}
