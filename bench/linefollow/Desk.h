// The line's administrator at a desk of their own: t728k-release, run in a folder
// that holds the images it releases.
#pragma once

#include "bench/linefollow/LineSetup.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/ScratchFolder.h"

#include <cstddef>
#include <string>
#include <vector>

namespace linefollow {

struct Released {
    std::string sha256;
    double returnedAt;  // seconds since 1970
};

class Desk {
public:
    Desk(const Programs& programs, const PostgresCluster& cluster);

    // t728k-release with `arguments` on the line's database; fails with what it said when it fails.
    void run(const std::vector<std::string>& arguments) const;
    // A one-page image unlike every one before it, released for the line.
    Released release();
    void withdraw(const std::string& sha256) const;

private:
    ScratchFolder folder;
    const Programs& programs;
    std::string database;
    std::size_t released = 0;
};

}  // namespace linefollow
