// What the default exception display shows of an exception.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// The message with "." appended when it is not empty and its last byte sorts after ".".
std::string DisplayedMessage(std::string_view message);

// A framework error's message, by the rule above; any other exception shows an empty one.
std::string ExceptionMessage(const std::exception_ptr& exception);
