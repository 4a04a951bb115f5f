// A session on the simulated adapter on its virtual clock, reporting to a
// recorder, with no window: the core as every front end drives it.
#pragma once

#include "platform/sim/BootLoader.h"
#include "platform/sim/SimAdapter.h"
#include "tests/support/Conversation.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/ScratchFolder.h"
#include "upload/ImageFile.h"
#include "upload/Session.h"

#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

class SessionOnSimulatedAdapter : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }

    RecordingReporter reporter;
    Session session{reporter};
};

// The image file in a folder of its own, read anew on each run as the window does.
class UploadSession : public SessionOnSimulatedAdapter {
protected:
    void connect()
    {
        session.ConnectDisconnect();
        ASSERT_EQ(session.Connected, 1);
    }

    std::string imagePath() const { return (folder.path() / ImageFileName).string(); }

    void writeImage(const Image& image)
    {
        std::ofstream file(imagePath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        ASSERT_TRUE(file.good()) << imagePath();
    }

    UploadOutcome sendFile()
    {
        return session.UploadSequence([this] { return loadImageFile(imagePath(), imageFile); });
    }

    ScratchFolder folder;
    std::array<uint8_t, ImageBufferSize> imageFile{};
};
