/*
 * Copies the arguments byte for byte, program name included, without checking their encoding.
 */
#include "platform/cli/Utf8Arguments.h"

std::vector<std::string> utf8ArgumentTexts(int argc, char** argv)
{
    return {argv, argv + argc};
}
