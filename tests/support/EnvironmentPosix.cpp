/*
 * Changes the process's environment through setenv and unsetenv, replacing a value already set.
 */
#include "tests/support/Environment.h"

#include <cstdlib>

void setVariable(const char* name, const char* value)
{
    ::setenv(name, value, 1);
}

void unsetVariable(const char* name)
{
    ::unsetenv(name);
}

bool keepsEmptyValues()
{
    return true;
}
