// The system's SHA-256 against the standard's vectors, and its random bytes: the same
// digests on every system, so that an image has one name everywhere.
#include "platform/crypto/Crypto.h"
#include "tests/support/RowName.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// Lower-case hex, two digits per byte, to match the spelling in the table. "%02x" keeps the
// leading zero, so 0x0a gives "0a"; `pair` has room for the two digits and the terminator.
std::string hexOf(const Sha256& digest)
{
    std::string hex;
    for (const uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

struct DigestCase {
    const char* given;
    std::string bytes;
    const char* digest;
};

// The "two blocks" text is 56 bytes long. SHA-256 adds at least 9 bytes of padding and length,
// which makes 65 and so spills into a second 64-byte block.
const DigestCase DigestCases[] = {
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"nothing", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class Sha256Digest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Digest, IsTheStandardsVector)
{
    const DigestCase& row = GetParam();
    const auto digest = sha256(std::span(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size()));
    // The digest is optional, so a failure has to stop the test before it is dereferenced.
    ASSERT_TRUE(digest);
    EXPECT_EQ(hexOf(*digest), row.digest);
}

INSTANTIATE_TEST_SUITE_P(Crypto, Sha256Digest, ::testing::ValuesIn(DigestCases), RowName());

TEST(RandomBytes, FillTheBufferDifferentlyEachTime)
{
    // Both start as zeros, so a call that reports success without writing leaves them equal and is
    // caught below.
    std::array<uint8_t, 32> first{}, second{};
    ASSERT_TRUE(randomBytes(first));
    ASSERT_TRUE(randomBytes(second));
    EXPECT_NE(first, second);
    EXPECT_NE(first, decltype(first){}) << "not left zero";
}

}  // namespace
