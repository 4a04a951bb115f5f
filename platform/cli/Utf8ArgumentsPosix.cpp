#include "platform/cli/Utf8Arguments.h"

Utf8Arguments::Utf8Arguments(int argc, char** argv) : texts(argv, argv + argc)
{
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
}
