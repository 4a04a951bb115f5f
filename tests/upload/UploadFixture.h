// A shown window connected to the simulated adapter on its virtual clock, in a
// scratch directory that holds the image file. Message boxes are recorded and
// answered at once.
#pragma once

#include "platform/sim/BootLoader.h"
#include "platform/widgets/TCGauge.h"
#include "platform/widgets/TStaticText.h"
#include "tests/support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using Image = std::vector<uint8_t>;

// Bytes that differ from page to page, so a page sent twice or out of order shows.
inline Image patternImage(std::size_t size)
{
    Image image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 31 + i / 256 * 7 + 5);
    return image;
}

inline std::string hexByte(uint8_t b)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", b);
    return digits;
}

// Every frame a complete upload of `image` sends, in order.
inline std::vector<std::string> conversationFor(const Image& image)
{
    const std::size_t pages = image.size() / 256;
    std::vector<std::string> frames{"MyBoot"};
    const uint8_t high = static_cast<uint8_t>(pages >> 8), low = static_cast<uint8_t>(pages);
    frames.push_back(hexByte(high) + hexByte(low) + hexByte(static_cast<uint8_t>(-(high + low))));
    for (std::size_t page = 0; page < pages; ++page) {
        uint8_t sum = 0;
        for (std::size_t i = page * 256; i < (page + 1) * 256; ++i) {
            frames.push_back(hexByte(image[i]));
            sum = static_cast<uint8_t>(sum + image[i]);
        }
        frames.push_back(hexByte(static_cast<uint8_t>(-sum)));
    }
    frames.push_back("R");
    return frames;
}

// Names the first frame that differs instead of dumping both lists.
inline ::testing::AssertionResult sameFrames(const std::vector<std::string>& sent, const std::vector<std::string>& expected)
{
    for (std::size_t i = 0; i < sent.size() && i < expected.size(); ++i)
        if (sent[i] != expected[i])
            return ::testing::AssertionFailure()
                   << "frame " << i << " was \"" << sent[i] << "\", expected \"" << expected[i] << '"';
    if (sent.size() != expected.size())
        return ::testing::AssertionFailure()
               << sent.size() << " frames sent, expected " << expected.size() << "; first "
               << (sent.size() > expected.size() ? "extra: \"" + sent[expected.size()]
                                                 : "missing: \"" + expected[sent.size()])
               << '"';
    return ::testing::AssertionSuccess();
}

class ConnectedWindow : public WindowOnSimulatedAdapter {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir::setCurrent(scratch.path()));
        WindowOnSimulatedAdapter::SetUp();
        form->show();
    }

    void connect()
    {
        form->ConnectDisconnect();
        ASSERT_EQ(Connected, 1);
    }

    void writeImage(const Image& image)
    {
        QFile file(QStringLiteral("T728K_01.ccy"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size())),
                  static_cast<qint64>(image.size()));
    }

    void sendFile() { form->StaticText1Click(form->StaticText1); }

    // Frames the adapter took since `from` (a count of frames taken before).
    static std::vector<std::string> framesFrom(std::size_t from)
    {
        const std::vector<std::string> all = sim::writtenFrames();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    QTemporaryDir scratch;
};
