// The default driver's functions beyond the ten come only from the library of its
// FT_Open: here the vendor-like driver, which lacks them, while another library in
// the process has them.
#include "link/DriverTable.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

struct OptionalCase {
    const char* name;
    bool (*taken)();
};

const OptionalCase OptionalCases[] = {
    {"FT_OpenEx", [] { return usbDriver().FT_OpenEx != nullptr; }},
    {"FT_SetLatencyTimer", [] { return usbDriver().FT_SetLatencyTimer != nullptr; }},
};

void PrintTo(const OptionalCase& row, std::ostream* os) { *os << row.name; }

class FromAnotherLibrary : public ::testing::TestWithParam<OptionalCase> {};

TEST_P(FromAnotherLibrary, IsLeftOut)
{
    ASSERT_NE(dlsym(RTLD_DEFAULT, GetParam().name), nullptr) << "the process should have it from the other library";
    EXPECT_FALSE(GetParam().taken()) << GetParam().name << " of another library than FT_Open's was taken";
}

INSTANTIATE_TEST_SUITE_P(Driver, FromAnotherLibrary, ::testing::ValuesIn(OptionalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
