/*
 * Connects the station to its widgets in both directions. A timer drives refresh, which polls the
 * station and hands its state to the top bar, the grid and the notices, while the widgets' signals
 * become direct calls on the station. Closing runs over the same poll: closeEvent stops the runs
 * and refuses to close until they have ended, and refresh then closes the window.
 */
#include "stationwindow/StationWindow.h"

#include "station/BarLook.h"
#include "stationwindow/QtColour.h"
#include "stationwindow/ShownText.h"
#include "stationwindow/TileGrid.h"
#include "stationwindow/TopBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QStringList>
#include <QVBoxLayout>

namespace {

constexpr QSize StartSize{1280, 800};

int runningPorts(const StationView& view)
{
    return static_cast<int>(std::ranges::count(view.ports, PortState::Running, &PortView::state));
}

}  // namespace

// No is the default button, so a stray Enter does not confirm; any answer but Yes counts as no.
bool askWithBox(QWidget* owner, const QString& text)
{
    return QMessageBox::question(owner, owner->windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// The station is held by reference and must outlive the window. The lambdas capture this alone,
// and the parameter hides the member of the same name, hence this->station.
StationWindow::StationWindow(Station& station, Question ask, QWidget* parent)
    : QWidget(parent),
      topBar(new TopBar(station.ports(), this)),
      grid(new TileGrid(this)),
      noticesLabel(new QLabel(this)),
      station(station),
      ask(std::move(ask))
{
    // Needed before the first refresh: with no image and a default standing, refresh would see no
    // change and leave the bar and title unset.
    showImage(this->station.image());
    resize(StartSize);

    // A notice may quote a station's texts or a file's name: shown as written, never as markup.
    noticesLabel->setTextFormat(Qt::PlainText);
    noticesLabel->setWordWrap(true);
    noticesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticesLabel->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 4px;")
                                    .arg(qColour(NoticeBand).name(),
                                         qColour(NoticeText).name()));
    noticesLabel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(topBar);
    layout->addWidget(grid, 1);
    layout->addWidget(noticesLabel);

    // Refreshing at once shows the effect of the click without waiting for the next poll.
    connect(topBar, &TopBar::startAllClicked, this, [this] { this->station.startAll(); refresh(); });
    connect(topBar, &TopBar::autoStartToggled, this, [this](bool on) { this->station.setAutoStart(on); });
    connect(topBar, &TopBar::scanned, this, [this](const QString& text) {
        this->station.scan(wholeScan(text.toStdString()));
        refresh();
    });
    // A scanner types into whatever has the focus: a tile's Enter must not start it mid-scan.
    qApp->installEventFilter(this);
    connect(grid, &TileGrid::startRequested, this, [this](const QString& path) {
        this->station.start(path.toStdString());
        refresh();
    });

    // Ctrl+Q closes as the window's close button does, for a station without a window manager.
    connect(new QShortcut(QKeySequence::Quit, this), &QShortcut::activated, this, &QWidget::close);

    pollTimer.setInterval(PollInterval);
    connect(&pollTimer, &QTimer::timeout, this, &StationWindow::refresh);
    pollTimer.start();
    // Fills the window now rather than one interval later.
    refresh();
}

void StationWindow::refresh()
{
    station.poll();
    // Images are compared by pointer, so a new image object counts as a change even with equal
    // contents.
    if (auto image = station.image(); image != shownImage || station.standing() != shownStanding)
        showImage(std::move(image));
    // One view serves both the bar and the tiles, so they show the same moment.
    const StationView view = station.view();
    topBar->showStation(view);
    grid->showPorts(view.ports);

    // Drawn again only when a notice is new or said again.
    if (!station.takeNotices().empty()) {
        // takeNotices only tells that something is new; the text is rebuilt from the station's
        // whole list.
        QStringList lines;
        for (const std::string& notice : station.notices())
            lines.append(shownText(notice));
        noticesLabel->setText(lines.join(u'\n'));
        noticesLabel->show();
    }
    // The tiles show every result; taken so that they do not pile up over a shift.
    station.takeResults();

    if (closing && station.stopped())
        close();
}

// shownImage shares ownership of the image, while the top bar and the title get a plain pointer,
// null when there is no image.
void StationWindow::showImage(std::shared_ptr<const RunImage> image)
{
    shownImage = std::move(image);
    shownStanding = station.standing();
    const std::optional<std::string> line = station.line();
    topBar->showImage(shownImage.get(), line, shownStanding);
    setWindowTitle(QString::fromStdString(stationTitle(shownImage.get(), line)));
}

// takeKey sends the key on to the scan field, and that event passes through this filter again;
// leaving the scan field out keeps it from looping. Keys for other windows, such as the question
// box, are not taken. Returning true keeps the key from the focused widget.
bool StationWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::KeyPress || !widget || widget == static_cast<QWidget*>(topBar->scanField) || !isAncestorOf(widget))
        return QWidget::eventFilter(watched, event);
    return topBar->takeKey(static_cast<QKeyEvent*>(event));
}

void StationWindow::closeEvent(QCloseEvent* event)
{
    // A further close while the runs end neither asks nor stops again. Once the station has
    // stopped, the event stays accepted and the window closes.
    if (closing) {
        if (!station.stopped())
            event->ignore();  // the runs are ending; the next poll closes
        return;
    }
    const int running = runningPorts(station.view());
    if (running > 0 && !ask(this, QString::fromStdString(closeQuestion(running)))) {
        event->ignore();
        return;
    }
    // Set before the event is refused, since refresh closes the window only when it finds closing
    // set.
    closing = true;
    station.stopAll();
    if (!station.stopped())
        event->ignore();
}
