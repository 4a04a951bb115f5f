/*
 * Runs the release program to its end for each call and turns a nonzero exit status into an
 * exception. release and withdraw both go through run, which puts the database ahead of their
 * arguments and the password in the environment.
 */
#include "bench/linefollow/Desk.h"

#include "bench/linefollow/ChildProcess.h"
#include "bench/linefollow/Waits.h"
#include "runs/FlashImage.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace linefollow {

Desk::Desk(const Programs& programs, const PostgresCluster& cluster)
    : programs(programs), database(conninfo(cluster, "t728k_admin"))
{
}

void Desk::run(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> withDatabase{"--db", database};
    withDatabase.insert(withDatabase.end(), arguments.begin(), arguments.end());
    Process release(programs.command(programs.release, withDatabase), environmentWith({"PGPASSWORD=" + AdminPassword}),
                    folder.path());
    // A program still running after Hang is killed, and its 137 fails here too.
    if (release.reap(Clock::now() + Hang) != 0) {
        const std::vector<std::string> said = writtenLines(folder.path() / "err");
        throw std::runtime_error("t728k-release " + arguments.front() + " failed" +
                                 (said.empty() ? "" : ": " + said.front()));
    }
}

Released Desk::release()
{
    std::vector<uint8_t> image(PageSize);
    ++released;
    // `released` is already raised, so the first image starts with byte 97 + 5 = 102, the second
    // with 199.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 31 + released * 97 + 5);
    const std::string name = "release-" + std::to_string(released) + ".ccy";
    // The unnamed stream closes at the end of this statement, before the program starts and reads
    // the file.
    std::ofstream(folder.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    run({"add", "--line", Line, name});
    return {sha256Hex(image), now()};
}

void Desk::withdraw(const std::string& sha256) const
{
    run({"withdraw", "--line", Line, sha256});
}

}  // namespace linefollow
