// The boot loader's conversation: every frame the tool sends and every reply
// it takes, in fixed lengths with no separators.
#include "upload/BootProtocol.h"

#include "upload/Session.h"

#include <cstring>
#include <string_view>

namespace {
constexpr char BootHeader[] = "MyBoot";
constexpr char BootIdentity[] = "T728K1";
constexpr uint32_t BootHeaderLength = sizeof BootHeader - 1;
constexpr uint32_t BootIdentityLength = sizeof BootIdentity - 1;
constexpr uint32_t HexByteLength = 2;
constexpr uint32_t PageCountFrameLength = 3 * HexByteLength;  // high byte, low byte, checksum
constexpr uint32_t AcknowledgementLength = 1;
constexpr uint8_t Acknowledgement = 'O';
constexpr uint8_t VerifyCommand = 'R';
constexpr uint32_t VerifyCommandLength = 1;
constexpr uint32_t ReadBackBlockLength = PageSize * HexByteLength;
constexpr unsigned ByteBits = 8;
constexpr unsigned HexRadix = 16;

constexpr std::string_view NoHeaderWrittenBox = " No write 1";
constexpr std::string_view NoIdentityBox = " No Answer 1";
constexpr std::string_view NoPageCountWrittenBox = " No write NumPages";
constexpr std::string_view NoPageCountAckBox = " No Read NumPages";

void putHexByte(uint8_t* at, uint8_t b)
{
    at[0] = static_cast<uint8_t>(Session::HexHighDigit(b));
    at[1] = static_cast<uint8_t>(Session::HexLowDigit(b));
}
}  // namespace

uint8_t checksumOf(std::span<const uint8_t> bytes)
{
    uint8_t sum = 0;
    for (const uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(-sum);
}

int Session::SendBootHeader()
{
    std::memcpy(TxBuffer, BootHeader, BootHeaderLength);
    TxCount = BootHeaderLength;
    if (!WriteToUsb()) {
        reporter.messageBox(NoHeaderWrittenBox);
        return 0;
    }
    RxCount = BootIdentityLength;
    if (!ReadFromUsb() || std::memcmp(RxBuffer, BootIdentity, BootIdentityLength) != 0) {
        reporter.messageBox(NoIdentityBox);
        return 0;
    }
    return 1;
}

int Session::SendNumPages()
{
    // Two bytes, high first; bits above 15 are not sent.
    const uint8_t pageCount[] = {static_cast<uint8_t>(NumPages >> ByteBits), static_cast<uint8_t>(NumPages)};
    putHexByte(TxBuffer, pageCount[0]);
    putHexByte(TxBuffer + HexByteLength, pageCount[1]);
    putHexByte(TxBuffer + std::size_t{2} * HexByteLength, checksumOf(pageCount));
    TxCount = PageCountFrameLength;
    if (!WriteToUsb()) {
        reporter.messageBox(NoPageCountWrittenBox);
        return 0;
    }
    if (!ReadAcknowledgement()) {
        reporter.messageBox(NoPageCountAckBox);
        return 0;
    }
    return 1;
}

// One data byte or a page checksum: one write of its two digits.
int Session::SendHexByte(uint8_t b)
{
    putHexByte(TxBuffer, b);
    TxCount = HexByteLength;
    return WriteToUsb();
}

// Anything but "O" in time, a lower-case "o" included, is a refusal.
int Session::ReadAcknowledgement()
{
    RxCount = AcknowledgementLength;
    return ReadFromUsb() && RxBuffer[0] == Acknowledgement;
}

// Asks for the whole image back; it follows as one block per page.
int Session::SendVerifyCommand()
{
    TxBuffer[0] = VerifyCommand;
    TxCount = VerifyCommandLength;
    return WriteToUsb();
}

int Session::ReadBackBlock()
{
    RxCount = ReadBackBlockLength;
    return ReadFromUsb();
}

// The byte of the given character pair of the last block read, computed in 8 bits.
uint8_t Session::ReadBackByte(std::size_t pair) const
{
    const uint8_t* digits = RxBuffer + pair * HexByteLength;
    return static_cast<uint8_t>(HexRadix * HexDigitValue(static_cast<char>(digits[0])) +
                                HexDigitValue(static_cast<char>(digits[1])));
}
