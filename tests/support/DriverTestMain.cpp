// Test entry: GoogleTest on the default driver, as the programs install it at start.
#include "platform/driver/DriverLibrary.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!installDriver(argv[0]))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
