// A window on the simulated adapter, with helpers to read what the status
// field shows. Message boxes are recorded instead of shown.
#pragma once

#include "app/Mainunit1.h"
#include "platform/sim/SimAdapter.h"
#include "platform/widgets/MessageBox.h"
#include "tests/support/QtPrinters.h"

#include <QLineEdit>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class WindowOnSimulatedAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        SetMessageBoxHandler([this](const QString& text) { messageBoxes << text; });
        form = std::make_unique<Tmainform>();
    }

    void TearDown() override { SetMessageBoxHandler({}); }

    QString statusText() const { return form->Edit1->text(); }
    QColor statusColour() const { return form->Edit1->palette().color(QPalette::Text); }

    // The driver calls of one kind since reset.
    static std::vector<sim::Call> callsOf(sim::Op op)
    {
        std::vector<sim::Call> found;
        for (const sim::Call& call : sim::calls())
            if (call.op == op)
                found.push_back(call);
        return found;
    }

    std::unique_ptr<Tmainform> form;
    QStringList messageBoxes;
};
