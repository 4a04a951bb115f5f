// A window on the simulated adapter, with helpers to read what the status
// field shows. Message boxes are recorded instead of shown.
#pragma once

#include "app/MainWindow.h"
#include "platform/sim/SimAdapter.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/TStaticText.h"
#include "tests/support/Conversation.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class WindowOnSimulatedAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        SetMessageBoxHandler([this](const QString& text) { messageBoxes << text; });
        form = std::make_unique<MainWindow>();
    }

    void TearDown() override { SetMessageBoxHandler({}); }

    QString statusText() const { return form->Edit1->text(); }
    QColor statusColour() const { return form->Edit1->palette().color(QPalette::Text); }

    std::unique_ptr<MainWindow> form;
    QStringList messageBoxes;
};

// A shown window on the simulated adapter's virtual clock, in a scratch
// directory that holds the image file.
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
        form->Form.ConnectDisconnect();
        ASSERT_EQ(form->Form.Connected, 1);
    }

    void writeImage(const Image& image)
    {
        QFile file(QStringLiteral("T728K_01.ccy"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size())),
                  static_cast<qint64>(image.size()));
    }

    void sendFile() { form->Form.StaticText1Click(nullptr); }

    QTemporaryDir scratch;
};
