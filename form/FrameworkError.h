// Exceptions raised by the window framework's own pieces.
#pragma once

#include <stdexcept>
#include <string>

// An error of the framework; the default exception display shows its message.
class FrameworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A property was given a value outside its range.
class RangeError : public FrameworkError {
public:
    using FrameworkError::FrameworkError;
};
