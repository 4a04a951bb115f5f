// A throwaway PostgreSQL cluster for one test: its own folder, a free local port,
// password authentication, stopped and removed at the end. The server refuses to
// run as root, so under root it runs as the unprivileged user "nobody".
#pragma once

#include "tests/support/ScratchFolder.h"

#include <string>
#include <vector>

class PostgresCluster {
public:
    static constexpr const char* User = "t728k";
    static constexpr const char* Password = "station-secret";
    static constexpr const char* Database = "postgres";

    PostgresCluster();  // initialised and running
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    void start();
    void stop();

    int port() const { return listening; }
    // Reaches the cluster as User with this password.
    std::string conninfo(const std::string& password = Password) const;
    // The same without the password, for a program that finds it in PGPASSWORD or a password
    // file, as docs/records.md tells stations to keep it.
    std::string conninfoWithoutPassword() const;

    // Runs SQL on the cluster: a text per row, its columns joined by "|", NULL as "NULL".
    std::vector<std::string> query(const std::string& sql) const;

private:
    void asServerUser(const std::string& command) const;

    ScratchFolder folder;
    int listening = 0;
};

// A local port nothing listens on, at the time of asking.
int freeLocalPort();
