// Test entry: the program's application object on Qt's offscreen platform
// around GoogleTest, on the default driver as the program has it.
#include "app/Application.h"
#include "platform/driver/DriverLibrary.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!installDriver(argv[0]))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
