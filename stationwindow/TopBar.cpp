#include "stationwindow/TopBar.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int ShortDigestCharacters = 16;  // as much of the SHA-256 as the bar shows
constexpr int BarTextPixels = 18;          // read from a step or two away
constexpr int TotalsPixels = 24;

}  // namespace

TopBar::TopBar(const FlashImage& image, const PortPatterns& ports, QWidget* parent)
    : QWidget(parent),
      imageLabel(new QLabel(this)),
      sha256Field(new QLineEdit(this)),
      portsLabel(new QLabel(QStringLiteral("ports ") + QString::fromStdString(ports.text()), this)),
      totalsLabel(new QLabel(this)),
      startAllButton(new QPushButton(tr("Start all"), this)),
      autoStartBox(new QCheckBox(tr("Auto start"), this))
{
    QFont barFont = font();
    barFont.setPixelSize(BarTextPixels);
    setFont(barFont);
    imageLabel->setTextFormat(Qt::PlainText);  // a file's name, never markup
    imageLabel->setText(QStringLiteral("%1  %2 bytes, %3 pages  SHA-256")
                            .arg(QFileInfo(QString::fromStdString(image.path)).fileName())
                            .arg(image.bytes.size())
                            .arg(image.pages));
    imageLabel->setToolTip(QString::fromStdString(image.path));

    const QString digest = QString::fromStdString(image.sha256);
    sha256Field->setText(digest);
    sha256Field->setReadOnly(true);
    sha256Field->setFrame(false);
    sha256Field->setToolTip(digest);
    sha256Field->setCursorPosition(0);
    sha256Field->setFixedWidth(sha256Field->fontMetrics().horizontalAdvance(digest.left(ShortDigestCharacters) + u'\u2026'));

    portsLabel->setVisible(!ports.patterns.empty());

    QFont totalsFont = totalsLabel->font();
    totalsFont.setBold(true);
    totalsFont.setPixelSize(TotalsPixels);
    totalsLabel->setFont(totalsFont);
    // Centred in the room the image's facts and the buttons leave; on a narrow screen the
    // totals take a second line rather than widen the window past it.
    totalsLabel->setAlignment(Qt::AlignCenter);
    totalsLabel->setWordWrap(true);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(imageLabel);
    layout->addWidget(sha256Field);
    layout->addWidget(portsLabel);
    layout->addWidget(totalsLabel, 1);
    layout->addWidget(startAllButton);
    layout->addWidget(autoStartBox);

    connect(startAllButton, &QPushButton::clicked, this, &TopBar::startAllClicked);
    connect(autoStartBox, &QCheckBox::toggled, this, &TopBar::autoStartToggled);
}

void TopBar::showStation(const StationView& view)
{
    // Broken only after a comma when it wraps: "yield 66.7 %" stays whole.
    QString totals = QString::fromStdString(totalsText(view.totals)).replace(u' ', QChar::Nbsp);
    totals.replace(QStringLiteral(",\u00A0"), QStringLiteral(", "));
    totalsLabel->setText(totals);  // QLabel repaints only when its text changes
    if (autoStartBox->isChecked() != view.autoStart) {
        const QSignalBlocker quiet(autoStartBox);
        autoStartBox->setChecked(view.autoStart);
    }
    const bool anyWaiting = std::ranges::any_of(view.ports, [](const PortView& port) { return port.state == PortState::Waiting; });
    startAllButton->setEnabled(anyWaiting && !view.stopping);
    autoStartBox->setEnabled(!view.stopping);
}
