// The classic 3D look the window's edges and bevels are made for (Qt's Windows
// style), with one saving: a line edit's sunken panel is drawn once for each size,
// state and palette and copied from then on. The status field shows a new text twice
// a page, and drawing its bevel line by line cost more than the rest of its repaint.
#pragma once

#include <QProxyStyle>

class ClassicStyle : public QProxyStyle {
    Q_OBJECT

public:
    ClassicStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
