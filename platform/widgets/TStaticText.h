// A static text that serves as a push button: it reports mouse clicks only.
#pragma once

#include <QLabel>

class TStaticText : public QLabel {
    Q_OBJECT

public:
    explicit TStaticText(const QString& caption, QWidget* parent = nullptr);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
};
