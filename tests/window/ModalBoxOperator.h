// Works a modal message box the way an operator does, with real mouse and key
// input to the box's window, as soon as the code under test has it up.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

class ModalBoxOperator {
public:
    // From the next turn of the event loop on, waits for a modal box and lets `operate`
    // work it. A box still open afterwards is closed here, so the call that showed it
    // always returns; `leftOpen` tells.
    explicit ModalBoxOperator(std::function<void(QMessageBox&)> operate) : operate(std::move(operate))
    {
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [this] { operateOnceUp(); });
        watch.start();
    }

    bool boxSeen = false;
    bool leftOpen = false;

private:
    void operateOnceUp()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !QTest::qWaitForWindowExposed(box))
            return;
        watch.stop();
        boxSeen = true;
        operate(*box);
        leftOpen = box->isVisible();
        if (leftOpen)
            box->done(QMessageBox::Ok);
    }

    std::function<void(QMessageBox&)> operate;
    QTimer watch;
};

// A drag over the whole line of text of the box.
inline void selectTheTextWithTheMouse(QMessageBox& box)
{
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QRect line = label->contentsRect();
    const int y = line.top() + label->fontMetrics().height() / 2;
    const QPoint from = label->mapTo(&box, QPoint(line.left(), y));
    const QPoint to = label->mapTo(&box, QPoint(line.right(), y));
    QTest::mousePress(box.windowHandle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(box.windowHandle(), to);
    QTest::mouseRelease(box.windowHandle(), Qt::LeftButton, {}, to);
}

inline void press(QMessageBox& box, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(box.windowHandle(), key, modifiers);
}
