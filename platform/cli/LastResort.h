// What a program does with an exception its body lets through (no memory, no
// thread left): says so on standard error and ends with a failure status, where
// leaving main would abort without a word of why.
#pragma once

#include <cstdio>
#include <exception>

template <typename Body>
int runReportingExceptions(const char* program, int failure, Body body)
{
    try {
        return body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return failure;
    }
}
