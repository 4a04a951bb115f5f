/*
 * Paints one port's tile and turns presses on it into startRequested. setLook copies a look into
 * shown, and painting, keys, mouse and button all read that copy, so a press carries the path on
 * display at that moment. Sizes come from unit(), which follows the tile's height, so resizeEvent
 * has to set the button's font and place before paintEvent measures the room beside it.
 */
#include "stationwindow/PortTile.h"

#include "station/BarLook.h"
#include "stationwindow/QtColour.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr qreal CornerRadius = 0.5; // units
constexpr int PermilleWhole = 1000;


// Small units can truncate to nothing, and Qt refuses a pixel size of zero or less, hence the
// floor of 1.
QFont fontOfHeight(const QFont& base, int pixels, bool bold)
{
    QFont font(base);
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

// `font`, made smaller where `text` would not fit `width` in it: "verifying 52 %" stays whole.
QFont fittingFont(QFont font, const QString& text, qreal width)
{
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    // Scales by the overshoot and rounds down: a 24 pixel font whose text takes 240 where 180 is
    // free becomes 24 * 180 / 240 = 18.
    if (advance > width)
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * width / advance)));
    return font;
}

// Simple shapes in the text's colour: a tick, a cross, a triangle, two bars, a ring, a square.
void paintIcon(QPainter& painter, TileIcon icon, const QRectF& box, const QColor& colour)
{
    // The inset of one stroke keeps the round line ends inside the box: a box of 36 gives a stroke
    // of 6 and an inner square of 24. The pen and brush set here stay in the painter, so the
    // caller sets its own afterwards.
    const qreal stroke = box.width() / 6;
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = box.adjusted(stroke, stroke, -stroke, -stroke);
    switch (icon) {
    case TileIcon::Flashed: {
        const QPointF tick[] = {{inner.left(), inner.center().y()},
                                {inner.left() + inner.width() * 0.38, inner.bottom()},
                                {inner.right(), inner.top()}};
        painter.drawPolyline(tick, 3);
        break;
    }
    case TileIcon::Failed:
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomLeft());
        break;
    case TileIcon::Running: {
        const QPointF triangle[] = {inner.topLeft(), {inner.right(), inner.center().y()}, inner.bottomLeft()};
        painter.setBrush(colour);
        painter.drawPolygon(triangle, 3);
        break;
    }
    case TileIcon::Waiting:
        painter.drawLine(QPointF(inner.left() + inner.width() * 0.25, inner.top()),
                         QPointF(inner.left() + inner.width() * 0.25, inner.bottom()));
        painter.drawLine(QPointF(inner.right() - inner.width() * 0.25, inner.top()),
                         QPointF(inner.right() - inner.width() * 0.25, inner.bottom()));
        break;
    case TileIcon::Empty:
        painter.drawEllipse(inner);
        break;
    case TileIcon::Cancelled:
        painter.setBrush(colour);
        painter.drawRect(inner);
        break;
    }
}

}  // namespace

PortTile::PortTile(QWidget* parent) : QWidget(parent), startButton(new QPushButton(QString::fromLatin1(StartText), this))
{
    // The tile takes the focus by Tab or click and its button takes none, so Space and Return
    // arrive at keyPressEvent and each tile is a single Tab stop.
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips clearing the background, so paintEvent must cover the whole rectangle itself,
    // the corners outside the rounded shape included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    startButton->setFocusPolicy(Qt::NoFocus);
    // Matches the default look in shown: a first look equal to it returns early from setLook and
    // would leave the button as it is here.
    startButton->setEnabled(false);
    connect(startButton, &QPushButton::clicked, this, [this] { emit startRequested(QString::fromStdString(shown.path)); });
}

QColor PortTile::fillOf(TileColour colour)
{
    return qColour(tileFill(colour));
}

// Called on each poll for each tile, so an unchanged look must cost no repaint. The path is
// compared before shown is overwritten.
void PortTile::setLook(const TileLook& look)
{
    if (look == shown)
        return;
    const bool pathChanged = look.path != shown.path;
    shown = look;
    // Both uses of the button emit the same startRequested; the tile does not tell the receiver
    // which was meant.
    startButton->setEnabled(shown.startable || shown.takesScan);
    const QString word = QString::fromLatin1(shown.takesScan ? TakeScanText : StartText);
    // The button's width depends on its word, so a new word needs a new placing even though the
    // tile kept its size.
    if (startButton->text() != word) {
        startButton->setText(word);
        placeButton();
    }
    // The painted reason is cut to one line; the tooltip holds it whole.
    setToolTip(QString::fromStdString(shown.reason));
    if (pathChanged)
        setAccessibleName(QString::fromStdString(shown.path));
    update();
}

int PortTile::unit() const
{
    return tileUnit(height());
}

void PortTile::resizeEvent(QResizeEvent*)
{
    const int u = unit();
    QFont font = startButton->font();
    // The font goes first, because placeButton measures the word with the button's own font.
    font.setPixelSize(u * 3 / 4);
    startButton->setFont(font);
    placeButton();
}

void PortTile::placeButton()
{
    const int u = unit();
    // Wide enough for its word: "Take next scan" is longer than "Start".
    const int word = startButton->fontMetrics().horizontalAdvance(startButton->text());
    // At a unit of 20, a word of 50 pixels gets the minimum width of 80 and one of 130 gets 150;
    // the height is 30, and the button sits 6 pixels from the top and right edges.
    const QSize button(std::max(u * 4, word + u), u * 3 / 2);
    startButton->setGeometry(width() - button.width() - u / 3, u / 3, button.width(), button.height());
}

// Other keys go on to QWidget, which passes them to the parent. Space, Return and Enter stop here
// even when the tile has nothing to start.
void PortTile::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (shown.startable || shown.takesScan)
        emit startRequested(QString::fromStdString(shown.path));
}

// A press on the button goes to the button, which is enabled whenever takesScan is set, so one
// click does not ask twice.
void PortTile::mousePressEvent(QMouseEvent* event)
{
    // Anywhere on a tile that waits for a scan among others: its module's is the next.
    if (shown.takesScan)
        emit startRequested(QString::fromStdString(shown.path));
    QWidget::mousePressEvent(event);
}

// Rows sit at fixed multiples of the unit from the top, the last ending at 7.7 of the tile's 8
// units. A row added or made higher has to fit between its neighbours, as nothing here moves them.
void PortTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills the corners that the rounded shape below leaves uncovered.
    painter.fillRect(rect(), palette().window());
    const qreal u = unit();
    const QColor fill = fillOf(shown.colour);
    const QColor text = qColour(tileText(shown.colour));
    const QRectF tile = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(hasFocus() ? QPen(palette().highlight(), u / 4) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, u * CornerRadius, u * CornerRadius);

    const qreal margin = u / 2;
    const qreal width = tile.width() - 2 * margin;
    // Taken from the button's real width, so the top line ends about two thirds of a unit left of
    // it, whichever word it shows.
    const qreal buttonRoom = startButton->width() + u / 2;

    // Top line: the port and the adapter on it.
    painter.setPen(text);
    painter.setFont(fontOfHeight(font(), static_cast<int>(u * 1.1), true));
    const QRectF top(margin, u * 0.3, width - buttonRoom, u * 1.6);
    const QString portName = painter.fontMetrics().elidedText(QString::fromStdString(shown.path), Qt::ElideRight, static_cast<int>(top.width()));
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, portName);
    // Must be measured while the bold font of the port name is still set; the serial's smaller
    // font would give too small an offset and the two texts would overlap.
    const qreal serialLeft = margin + painter.fontMetrics().horizontalAdvance(portName) + u / 2;
    painter.setFont(fontOfHeight(font(), static_cast<int>(u * 0.95), false));
    const QRectF serialBox(serialLeft, top.top(), top.right() - serialLeft, top.height());
    // The module's scanned serial first: it names what the operator holds.
    const QString serials = QString::fromStdString(shown.module.empty() ? shown.serial : shown.module + "  " + shown.serial);
    painter.drawText(serialBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(serials, Qt::ElideRight, static_cast<int>(serialBox.width())));

    // The state: an icon and a word, large.
    const QRectF icon(margin, u * 2.1, u * 1.8, u * 1.8);
    paintIcon(painter, shown.icon, icon, text);
    painter.setPen(text);
    const QRectF headline(icon.right() + u / 2, u * 1.9, width - icon.width() - u / 2, u * 2.2);
    // The headline is shrunk rather than cut, since its end may hold the percentage.
    painter.setFont(fittingFont(fontOfHeight(font(), static_cast<int>(u * 1.7), true), QString::fromStdString(shown.headline), headline.width()));
    painter.drawText(headline, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(shown.headline));

    // Why it failed.
    painter.setFont(fontOfHeight(font(), static_cast<int>(u * 0.9), false));
    const QRectF reason(margin, u * 4.1, width, u * 1.2);
    painter.drawText(reason, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(QString::fromStdString(shown.reason), Qt::ElideRight, static_cast<int>(reason.width())));

    // The bar: a dark track, filled in the text's colour.
    const QRectF track(margin, u * 5.5, width, u * 0.7);
    painter.setPen(Qt::NoPen);
    // Black at 80 of 255, about a third opaque, so the track is a darker shade of whichever fill
    // lies under it.
    painter.setBrush(QColor(0, 0, 0, 0x50));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 420 permille a track of 300 pixels is filled for 126; at 0 nothing is drawn.
    if (shown.permille > 0) {
        painter.setBrush(text);
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * shown.permille / PermilleWhole, track.height())),
                                track.height() / 2, track.height() / 2);
    }

    // Bottom line: the run's time and the port's counts.
    painter.setPen(text);
    painter.setFont(fontOfHeight(font(), static_cast<int>(u * 0.9), false));
    // Both texts share this rectangle, one aligned to each side; neither is shortened to make room
    // for the other.
    const QRectF bottom(margin, u * 6.5, width, u * 1.2);
    painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(shown.elapsed));
    painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(shown.counts));
}
