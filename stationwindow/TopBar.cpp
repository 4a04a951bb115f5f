#include "stationwindow/TopBar.h"

#include "station/BarLook.h"
#include "stationwindow/QtColour.h"
#include "stationwindow/ShownText.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int ShortDigestCharacters = 16;  // as much of the SHA-256 as the bar shows
constexpr int BarTextPixels = 18;          // read from a step or two away
constexpr int TotalsPixels = 24;
constexpr int ReleasedPixels = 14;
constexpr int DatabaseAwayPixels = 30;  // read from two metres, as the tiles' words

}  // namespace

QString databaseAwayText(const DatabaseReach& reach, const QDateTime& now)
{
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(reach.since.time_since_epoch()).count());
    // An outage that began on an earlier day says which.
    const QString when = since.toString(since.date() == now.date() ? QStringLiteral("HH:mm:ss")
                                                                   : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QString::fromStdString(::databaseAwayText(when.toStdString(), reach.waiting));
}

TopBar::TopBar(const PortPatterns& ports, QWidget* parent)
    : QWidget(parent),
      lineLabel(new QLabel(this)),
      imageLabel(new QLabel(this)),
      sha256Field(new QLineEdit(this)),
      releasedLabel(new QLabel(this)),
      portsLabel(new QLabel(QStringLiteral("ports ") + QString::fromStdString(ports.text()), this)),
      totalsLabel(new QLabel(this)),
      startAllButton(new QPushButton(QString::fromLatin1(StartAllText), this)),
      autoStartBox(new QCheckBox(QString::fromLatin1(AutoStartText), this)),
      databaseLabel(new QLabel(this)),
      scanModeLabel(new QLabel(this)),
      scanField(new QLineEdit(this)),
      scanNoteLabel(new QLabel(this))
{
    QFont barFont = font();
    barFont.setPixelSize(BarTextPixels);
    setFont(barFont);
    // A line's and a file's names, never markup.
    lineLabel->setTextFormat(Qt::PlainText);
    imageLabel->setTextFormat(Qt::PlainText);
    releasedLabel->setTextFormat(Qt::PlainText);
    QFont lineFont = lineLabel->font();
    lineFont.setBold(true);
    lineLabel->setFont(lineFont);
    lineLabel->hide();
    releasedLabel->hide();

    sha256Field->setReadOnly(true);
    sha256Field->setFrame(false);

    portsLabel->setVisible(!ports.patterns.empty());

    QFont totalsFont = totalsLabel->font();
    totalsFont.setBold(true);
    totalsFont.setPixelSize(TotalsPixels);
    totalsLabel->setFont(totalsFont);
    // Centred in the room the image's facts and the buttons leave; on a narrow screen the
    // totals take a second line rather than widen the window past it.
    totalsLabel->setAlignment(Qt::AlignCenter);
    totalsLabel->setWordWrap(true);

    QFont releasedFont = releasedLabel->font();
    releasedFont.setPixelSize(ReleasedPixels);
    releasedLabel->setFont(releasedFont);

    // Under the bar's row and across it, so that the bar grows no wider; a narrow screen
    // wraps it.
    QFont databaseFont = databaseLabel->font();
    databaseFont.setBold(true);
    databaseFont.setPixelSize(DatabaseAwayPixels);
    databaseLabel->setFont(databaseFont);
    databaseLabel->setAlignment(Qt::AlignCenter);
    databaseLabel->setWordWrap(true);
    databaseLabel->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 4px 8px;")
                                     .arg(qColour(AwayBand).name()));
    databaseLabel->hide();

    // Scans come with the bar's own font, and a misread in the notices' colours.
    scanModeLabel->setTextFormat(Qt::PlainText);
    scanModeLabel->hide();
    scanField->setPlaceholderText(QString::fromLatin1(ScanFieldHint));
    scanField->setMinimumWidth(scanField->fontMetrics().horizontalAdvance(QString::fromLatin1(ScanFieldHint)));
    scanField->hide();
    scanNoteLabel->setTextFormat(Qt::PlainText);
    scanNoteLabel->setWordWrap(true);
    scanNoteLabel->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 2px 8px;")
                                     .arg(qColour(NoticeBand).name(), qColour(NoticeText).name()));
    scanNoteLabel->hide();
    connect(scanField, &QLineEdit::returnPressed, this, [this] {
        emit scanned(scanField->text());
        scanField->clear();
    });

    auto* row = new QHBoxLayout;
    row->addWidget(lineLabel);
    row->addWidget(imageLabel);
    row->addWidget(sha256Field);
    row->addWidget(portsLabel);
    row->addWidget(totalsLabel, 1);
    row->addWidget(startAllButton);
    row->addWidget(autoStartBox);
    auto* scans = new QHBoxLayout;
    scans->addWidget(scanModeLabel);
    scans->addWidget(scanField);
    scans->addWidget(scanNoteLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(scans);
    // Who released the image goes under the row rather than beside the totals: with the
    // station's copy serving, it is a long line.
    layout->addWidget(releasedLabel, 0, Qt::AlignLeft);
    layout->addWidget(databaseLabel);

    connect(startAllButton, &QPushButton::clicked, this, &TopBar::startAllClicked);
    connect(autoStartBox, &QCheckBox::toggled, this, &TopBar::autoStartToggled);
}

void TopBar::showImage(const RunImage* image, const std::optional<std::string>& line, const LineStanding& standing)
{
    lineLabel->setText(QStringLiteral("line ") + shownText(line.value_or("")));
    lineLabel->setVisible(line.has_value());
    sha256Field->setVisible(image != nullptr);
    if (!image) {
        const QString why = shownText(standing.hold ? standing.hold->bar : "");
        imageLabel->setText(QString::fromStdString(noImageText(standing)));
        imageLabel->setToolTip(why);
        releasedLabel->hide();
        return;
    }
    const FlashImage& flashed = image->image;
    imageLabel->setText(QString::fromStdString(imageText(flashed)));
    imageLabel->setToolTip(shownText(flashed.path));

    const QString digest = QString::fromStdString(flashed.sha256);
    sha256Field->setText(digest);
    sha256Field->setToolTip(digest);
    sha256Field->setCursorPosition(0);
    sha256Field->setFixedWidth(sha256Field->fontMetrics().horizontalAdvance(digest.left(ShortDigestCharacters) + u'\u2026'));

    const LineRelease& release = image->release;
    // An engineering bench's image stands out: it is not what the line ships; nor is a copy
    // that the database has not confirmed for a while.
    releasedLabel->setText(QString::fromStdString(releasedText(release, standing)));
    const std::optional<Rgb> band = releasedBand(release, standing);
    releasedLabel->setStyleSheet(band ? QStringLiteral("background: %1; color: white; padding: 0 6px;")
                                            .arg(qColour(*band).name())
                                      : QString());
    releasedLabel->setVisible(release.unreleased || release.released);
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
    const bool anyStartable = std::ranges::any_of(
        view.ports, [](const PortView& port) { return tileLook(port).startable && port.state == PortState::Waiting; });
    startAllButton->setEnabled(anyStartable && !view.stopping);
    autoStartBox->setEnabled(!view.stopping);

    const bool away = view.database && !view.database->reachable;
    if (away)
        databaseLabel->setText(databaseAwayText(*view.database, QDateTime::currentDateTime()));
    databaseLabel->setVisible(away);

    const bool scanning = view.scanMode != ScanMode::Off;
    scanModeLabel->setText(QString::fromStdString(scanModeText(view)));
    scanModeLabel->setVisible(scanning);
    scanField->setVisible(scanning);
    scanNoteLabel->setText(QString::fromStdString(view.scanNote.value_or("")));
    scanNoteLabel->setVisible(view.scanNote.has_value());
}

bool TopBar::takeKey(QKeyEvent* event)
{
    if (scanField->isHidden() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;  // the window's shortcuts (Ctrl+Q)
    const int key = event->key();
    const bool ending = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab;
    const bool editing = key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Left || key == Qt::Key_Right;
    // With the field empty, Space and Enter are the focused tile's, and nothing is there to end or edit.
    if (scanField->text().isEmpty() && (ending || editing || key == Qt::Key_Space))
        return false;
    if (key == Qt::Key_Tab) {
        emit scanField->returnPressed();  // a scanner's Tab ends a scan as its Enter does
        return true;
    }
    if (!ending && !editing && event->text().isEmpty())
        return false;
    QCoreApplication::sendEvent(scanField, event);
    return true;
}
