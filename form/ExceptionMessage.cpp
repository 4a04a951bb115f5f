#include "form/ExceptionMessage.h"

#include "form/FrameworkError.h"

std::string DisplayedMessage(std::string_view message)
{
    std::string shown(message);
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.')
        shown += '.';
    return shown;
}

std::string ExceptionMessage(const std::exception_ptr& exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const FrameworkError& error) {
        return DisplayedMessage(error.what());
    } catch (...) {
        // Not the framework's own: shown with an empty message.
    }
    return {};
}
