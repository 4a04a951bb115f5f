// Write-ahead, then ship: each finished run's JSON line goes to the spool file at
// once, and a thread of its own sends the spool's records to the database in the
// order of the file, from where it last stopped. A run never waits for the database:
// while the server is away, slow or refusing, the records wait in the file and go
// once it answers again, each stored once however often it is sent.
//
// A spool renamed or deleted under a running shipper (logrotate's `create`) loses
// nothing: the sender drains the old file through the descriptor it holds, then goes
// on at the start of the new file at the path, where the next runs are written. A
// spool cut short in place (`copytruncate`) takes the runs not yet sent with it: the
// shipper says how many and goes on from the file's new start.
//
// A line the server refuses for its data (a hand edit, a rule of the table's) is set
// aside into a file beside the spool, named once in a warning; the runs after it go on.
// So is a line too long to be a record, once the runs before it are stored. The spool,
// the files beside it and the folders the shipper makes are for its user alone, never
// written through a symbolic link.
//
// A spool's runs are for the database they were recorded for: the shipper names its
// database beside the spool, and runs a shipper for another database left unsent (a wrong
// port, a staging server, a database since replaced by another) are set aside into a file
// of that database's, named once with the command that stores them there.
#pragma once

#include "database/Database.h"
#include "database/SpoolTarget.h"
#include "records/RecordFile.h"
#include "records/RecordWriter.h"

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

// Whether the database takes the runs, for a front end to show while it does not.
struct DatabaseReach {
    bool reachable = true;  // the sender's last attempt reached the database, or it needed none yet
    std::chrono::system_clock::time_point since{};  // when `reachable` last changed, or the sender started
    std::size_t waiting = 0;  // runs in the spool not yet stored
};

class RecordShipper {
public:
    // One line of text for the operator: the server went away or came back, a line skipped.
    using Warning = std::function<void(const std::string&)>;

    // Appends to `spool` (created where missing, with its folders) and sends to the
    // database `conninfo` names; or why the spool cannot be opened.
    static std::variant<std::unique_ptr<RecordShipper>, std::string> start(const std::filesystem::path& spool,
                                                                          std::string conninfo, Warning warn);
    ~RecordShipper();
    RecordShipper(const RecordShipper&) = delete;
    RecordShipper& operator=(const RecordShipper&) = delete;

    // Appends a finished run's JSON line (without line end) to the spool in one write,
    // then wakes the sender; from any thread. Why the line could not be written yet,
    // if so: it waits in memory and goes before the next one.
    std::optional<std::string> add(std::string_view line);
    // Runs whose lines could not be written to the spool at all, after finish(): lost.
    std::size_t unwritten() const;
    // From any thread.
    DatabaseReach reach() const;

    // Asked every few milliseconds of the final wait: true ends it at once (a second Ctrl+C).
    using CutShort = std::function<bool()>;

    // Waits at most `limit` for the sender to store every record of the spool, then
    // stops it, cutting short whatever it waits for on the server. Returns how many
    // runs are still only in the spool: the next shipper on the same file sends them.
    std::size_t finish(std::chrono::milliseconds limit, const CutShort& cutShort = {});

    // Where the spool file's first record not yet stored starts is kept beside it,
    // in a file of this name, with the file's identity: a spool rotated meanwhile is
    // sent from its start.
    static std::filesystem::path positionFileOf(const std::filesystem::path& spool);
    // The lines the server refuses for their data, and those too long to be a record, are
    // kept beside the spool, in a file of this name.
    static std::filesystem::path rejectedFileOf(const std::filesystem::path& spool);

private:
    RecordShipper(const std::filesystem::path& spool, std::unique_ptr<RecordWriter> file, std::string conninfo,
                  Warning warn);
    enum class Sending { CaughtUp, Sent, Failed };

    // Where the sender left `spool` (the file at `spoolPath`), as `positionFile` keeps it;
    // its start where that names another file or a place that is no line's start.
    static FilePosition loadPosition(const std::filesystem::path& positionFile, const std::optional<File>& spool,
                                     const std::filesystem::path& spoolPath, const Warning& warn);

    // Counts the whole lines of the spool not yet sent, up to `end` where it ended at the
    // start, into `unsentLines`: on the sender's thread, before its first send, so that a
    // spool of a weekend's runs neither delays the first run nor sits in memory.
    void countUnsent(std::uint64_t end);
    // Names this shipper's database beside the spool, with its id once known, having set
    // aside first the runs recorded for another.
    void claimSpool(const std::optional<std::string>& id);
    // Copies the runs recorded before this start, not yet sent, into the file of `owner`'s
    // and moves past them.
    void setAsideRunsOf(const SpoolTarget& owner);
    void sendAll();
    Sending sendNextBatch();
    // Connects and makes the table ready unless connected already; the problem, if any.
    std::optional<std::string> connectOnce();
    // Stores the records read, setting aside each the server refuses for its data;
    // what keeps the rest from the server, if anything.
    std::optional<std::string> store(const RecordsRead& read);
    // Keeps the line at `at` in the rejected file and names it, with why.
    void setAside(FilePosition at, const std::string& why);
    // The sender has stored or skipped every line before `next`: those too long are set aside.
    void moveSent(FilePosition next);
    // Reads `reading` from its start: another file, or the same one cut short.
    void readFromStart();
    // Under `mutex`: counts what an append wrote.
    std::optional<std::string> count(const Appended& appended);
    // Lines the sender has stored or skipped.
    void consumed(std::size_t lines);
    // The spool read from its start where it was cut short since the last look.
    void resumeAfterCut();
    // Moves on to the file the writer now writes, at its start; false where the path
    // names yet another file by now.
    bool moveTo(FileIdentity writing);
    void changeAvailability(bool available, const std::string& reason);
    void savePosition() const;

    const std::filesystem::path spool;
    const std::unique_ptr<RecordWriter> file;
    const std::string conninfo;
    const DatabaseAddress address;
    const Warning warn;

    // The sender's thread only, as below; before `sender`, which starts from them.
    std::optional<File> reading;  // the spool file the sender reads: the old one until drained
    FilePosition sent;
    // Where the spool ended when this shipper started: the runs before it may be another database's.
    struct {
        FileIdentity file;
        std::uint64_t end = 0;
    } recordedBefore;
    bool identityChecked = false;  // the database's id compared with the one the spool names
    std::uint64_t warnedThrough = 0;  // the last line of `reading` a warning named
    std::deque<SkippedLine> overlongAhead;  // lines after `sent` too long to be a record, to set aside
    std::unique_ptr<RecordWriter> rejected;  // opened at the first line set aside

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t linesAdded = 0;      // by add(), so far
    std::uint64_t linesCaughtUp = 0;   // linesAdded when the sender last found nothing more to send
    bool caughtUp = false;
    std::atomic<bool> stopping{false};  // set under the mutex; the sender's waits on the server ask it too
    std::size_t unsentLines = 0;  // whole lines in the spool files not yet stored or skipped, once counted
    bool cut = false;            // the writer found the spool cut short; the sender has not yet looked
    std::size_t lostToCut = 0;   // unsent lines the cut took with it
    // Written by the sender only: it reads them without the mutex.
    bool available = true;  // whether the last attempt reached the database
    std::chrono::system_clock::time_point availableSince = std::chrono::system_clock::now();

    // The sender's thread only (and the caller of finish(), once it has joined).
    std::optional<Database> database;
    std::thread sender;
};
