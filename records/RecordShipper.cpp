#include "records/RecordShipper.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <unistd.h>

namespace {

// The pause before trying an unreachable server again grows from the first to the last.
constexpr std::chrono::milliseconds FirstPause{100};
constexpr std::chrono::milliseconds LongestPause{2000};
// The final wait asks its caller whether to cut it short this often.
constexpr std::chrono::milliseconds CutSlice{20};

// The sender takes none of the signals that end a program: the front end's main thread
// takes them, also while it checks the database before the first run.
std::thread threadWithoutEndingSignals(std::function<void()> body)
{
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

FilePosition loadPosition(const std::filesystem::path& positionFile, const std::filesystem::path& spool)
{
    FilePosition position;
    std::ifstream(positionFile) >> position.offset >> position.line;
    std::error_code error;
    // A spool that shrank was replaced: start it over, the ids keep the database from doubling a run.
    if (position.line == 0 || position.offset > std::filesystem::file_size(spool, error) || error)
        return {};
    return position;
}

// A line cut short by a power cut stays alone on its line: the next run's line starts on a line of its own.
bool endsInLineEnd(const std::filesystem::path& spool)
{
    std::ifstream in(spool, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0)
        return true;
    in.seekg(-1, std::ios::end);
    return in.get() == '\n';
}

}  // namespace

std::filesystem::path RecordShipper::positionFileOf(const std::filesystem::path& spool)
{
    return spool.string() + ".sent";
}

std::variant<std::unique_ptr<RecordShipper>, std::string> RecordShipper::start(const std::filesystem::path& spool,
                                                                              std::string conninfo, Warning warn)
{
    std::error_code error;
    if (spool.has_parent_path())
        std::filesystem::create_directories(spool.parent_path(), error);
    auto opened = LineSink::appendingTo(spool.string());
    if (auto* problem = std::get_if<std::string>(&opened))
        return *problem;
    LineSink& file = std::get<LineSink>(opened);
    if (!endsInLineEnd(spool))
        file.write("");
    return std::unique_ptr<RecordShipper>(new RecordShipper(spool, std::move(file), std::move(conninfo), std::move(warn)));
}

RecordShipper::RecordShipper(const std::filesystem::path& spool, LineSink file, std::string conninfo, Warning warn)
    : spool(spool), file(std::move(file)), conninfo(std::move(conninfo)), warn(std::move(warn)),
      sent(loadPosition(positionFileOf(spool), spool)), sender(threadWithoutEndingSignals([this] { sendAll(); }))
{
}

RecordShipper::~RecordShipper()
{
    if (sender.joinable())
        finish(std::chrono::milliseconds(0));
}

void RecordShipper::add(std::string_view line)
{
    file.write(line);
    const std::lock_guard lock(mutex);
    ++linesAdded;
    changed.notify_all();
}

std::size_t RecordShipper::finish(std::chrono::milliseconds limit, const CutShort& cutShort)
{
    {
        std::unique_lock lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const auto allStored = [this] { return caughtUp && linesCaughtUp == linesAdded; };
        // In slices, to hear the caller cut the wait short.
        while (!allStored() && std::chrono::steady_clock::now() < deadline && !(cutShort && cutShort()))
            changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + CutSlice));
        stopping = true;
        changed.notify_all();
    }
    sender.join();
    const auto left = readRecords(spool, sent, SIZE_MAX, LastLine::Wait, [](std::uint64_t, const std::string&) {});
    return left ? left->records.size() : 0;
}

void RecordShipper::sendAll()
{
    std::chrono::milliseconds pause = FirstPause;
    std::unique_lock lock(mutex);
    while (!stopping) {
        const std::uint64_t added = linesAdded;
        lock.unlock();
        const Sending sending = sendNextBatch();
        lock.lock();
        if (sending == Sending::Failed) {
            changed.wait_for(lock, pause, [this] { return stopping.load(); });
            pause = std::min(pause * 2, LongestPause);
            continue;
        }
        pause = FirstPause;
        if (sending == Sending::CaughtUp) {
            caughtUp = true;
            linesCaughtUp = added;
            changed.notify_all();
            changed.wait(lock, [&] { return stopping || linesAdded != added; });
            caughtUp = false;
        }
    }
}

RecordShipper::Sending RecordShipper::sendNextBatch()
{
    const auto skipped = [this](std::uint64_t line, const std::string& why) {
        warn(spool.string() + " line " + std::to_string(line) + " skipped: " + why);
    };
    const auto read = readRecords(spool, sent, Database::BatchLimit, LastLine::Wait, skipped);
    if (!read) {
        changeAvailability(false, "cannot read " + spool.string());
        return Sending::Failed;
    }
    if (read->records.empty()) {
        if (read->next != sent) {
            sent = read->next;
            savePosition();
        }
        return Sending::CaughtUp;
    }

    std::optional<std::string> problem = connectOnce();
    if (!problem)
        problem = database->store(read->records);
    if (problem) {
        // Whatever went wrong, the next attempt starts on a new connection.
        database.reset();
        // A statement cut short by finish() is no news: finish() names what is left.
        if (!stopping)
            changeAvailability(false, *problem);
        return Sending::Failed;
    }
    sent = read->next;
    savePosition();
    changeAvailability(true, "");
    return Sending::Sent;
}

std::optional<std::string> RecordShipper::connectOnce()
{
    if (database)
        return std::nullopt;
    auto connected = Database::connect(conninfo, [this] { return stopping.load(); });
    if (auto* problem = std::get_if<std::string>(&connected))
        return *problem;
    database.emplace(std::move(std::get<Database>(connected)));
    if (auto table = database->prepareRunsTable())
        return table->text;
    return std::nullopt;
}

void RecordShipper::changeAvailability(bool nowAvailable, const std::string& reason)
{
    if (nowAvailable == available)
        return;
    available = nowAvailable;
    warn(available ? "the database takes the runs again; sending those waiting in " + spool.string()
                   : "the database does not take the runs (" + reason + "); they wait in " + spool.string());
}

void RecordShipper::savePosition() const
{
    // Written aside and renamed over the old one: a crash leaves the old position or the
    // new, and an old one only sends a few records again.
    const std::filesystem::path positionFile = positionFileOf(spool);
    const std::filesystem::path aside = positionFile.string() + "." + std::to_string(::getpid());
    std::ofstream(aside) << sent.offset << ' ' << sent.line << '\n';
    std::error_code error;
    std::filesystem::rename(aside, positionFile, error);
}
