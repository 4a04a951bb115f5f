// A byte travels to the boot loader as two lower-case hexadecimal digits,
// high nibble first; read-back digits are accepted in either case.
#include "upload/Session.h"

namespace {
constexpr unsigned NibbleBits = 4;
constexpr unsigned char LowNibbleMask = 0x0F;
constexpr unsigned char DecimalDigits = 10;
// Any other character still decodes, so a garbled read-back pair shows up as
// a mismatch in the comparison rather than being skipped.
constexpr unsigned char NotAHexDigit = 20;

char hexDigit(unsigned char nibble)
{
    return static_cast<char>(nibble < DecimalDigits ? '0' + nibble : 'a' + (nibble - DecimalDigits));
}
}  // namespace

char Session::HexHighDigit(unsigned char b)
{
    return hexDigit(b >> NibbleBits);
}

char Session::HexLowDigit(unsigned char b)
{
    return hexDigit(b & LowNibbleMask);
}

unsigned char Session::HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + DecimalDigits);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char>(c - 'A' + DecimalDigits);
    return NotAHexDigit;
}
