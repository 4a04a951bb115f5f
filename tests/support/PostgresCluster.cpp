/*
 * Runs a real PostgreSQL server through its command line tools and reads it through libpq. The
 * constructor creates the data folder with initdb and starts the server, taking another port when
 * the first is already in use. initdb and pg_ctl go through asServerUser(), which changes user
 * under root and turns a failed command into an exception. The start command and the connection
 * strings both read `listening`, so a new port takes effect with the next start.
 */
#include "tests/support/PostgresCluster.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* ServerUser = "nobody";
constexpr int MostPortAttempts = 5;

bool runningAsRoot()
{
    // The effective user decides, as it is the one the child processes act as.
    return ::geteuid() == 0;
}

}  // namespace

int freeLocalPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind() lets the system pick a free one. getsockname() then
    // reads which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free local port");
    ::close(probe);
    // The port is in network byte order: 5433 would read as 14613 on a little-endian machine
    // without the conversion.
    return ntohs(address.sin_port);
}

PostgresCluster::PostgresCluster() : listening(freeLocalPort())
{
    const std::string base = folder.path().string();
    // The folder changes owner before initdb runs, since that user has to create the data folder
    // in it.
    if (runningAsRoot() && std::system(("chown " + std::string(ServerUser) + " " + base).c_str()) != 0)
        throw std::runtime_error("cannot give " + base + " to " + ServerUser);
    // The temporary stream is closed at the end of the statement, so the password is on disk when
    // initdb reads it.
    std::ofstream(folder.path() / "password") << Password << '\n';
    // The file was created by root after the folder changed owner, so it needs its own change.
    if (runningAsRoot())
        std::system(("chown " + std::string(ServerUser) + " " + base + "/password").c_str());
    // No syncing: the cluster lives as long as the test.
    asServerUser(std::string(POSTGRES_BIN "/initdb") + " --no-sync --auth=scram-sha-256 --username=" + User +
                 " --pwfile=" + base + "/password -D " + base + "/data >" + base + "/initdb.log 2>&1");
    // Another test may take the free port before the server binds it: then another port.
    for (int attempt = 1;; ++attempt) {
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            std::ifstream log(folder.path() / "server.log");
            const std::string said{std::istreambuf_iterator<char>(log), {}};
            // Only a taken port is worth another try. Any other cause, or the fifth failure, ends
            // with the server's log in the message.
            if (attempt == MostPortAttempts || said.find("Address already in use") == std::string::npos)
                throw std::runtime_error("the server did not start: " + said);
        }
        listening = freeLocalPort();
    }
}

// The server is stopped here, before the folder member is destroyed with the data in it. stop()
// throws when the server is already down, and a destructor must not let that out.
PostgresCluster::~PostgresCluster()
{
    try {
        stop();
    } catch (const std::exception&) {
        // Already stopped by the test.
    }
}

void PostgresCluster::start()
{
    const std::string base = folder.path().string();
    // -w waits until the server is ready, so callers can connect at once. -k puts the socket in
    // the cluster's own folder. The options are in single quotes because asServerUser() may wrap
    // the command in double ones.
    asServerUser(std::string(POSTGRES_BIN "/pg_ctl") + " -D " + base + "/data -l " + base + "/server.log -w -o '-p " +
                 std::to_string(listening) + " -k " + base + " -c listen_addresses=127.0.0.1 -c fsync=off' start >/dev/null");
}

void PostgresCluster::stop()
{
    // The fast mode ends open sessions instead of waiting for clients to leave.
    asServerUser(std::string(POSTGRES_BIN "/pg_ctl") + " -D " + folder.path().string() + "/data -m fast -w stop >/dev/null 2>&1");
}

void PostgresCluster::asServerUser(const std::string& command) const
{
    // Under root the command sits inside double quotes, so it must not contain any itself. The
    // redirections are inside too, so the logs are created by the server's user.
    const std::string line = runningAsRoot() ? "runuser -u " + std::string(ServerUser) + " -- sh -c \"" + command + "\""
                                             : command;
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string PostgresCluster::conninfo(const std::string& password) const
{
    return conninfoWithoutPassword() + " password=" + password;
}

std::string PostgresCluster::conninfoWithoutPassword() const
{
    return "host=127.0.0.1 port=" + std::to_string(listening) + " dbname=" + Database + " user=" + User;
}

// Each call has its own connection, so a SET or an open transaction does not last into the next. A
// statement that returns no rows gives an empty list.
std::vector<std::string> PostgresCluster::query(const std::string& sql) const
{
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(conninfo().c_str()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(connection.get()));
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
    std::vector<std::string> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::string text;
        // A row of 7, null and "ok" becomes "7|NULL|ok". PQgetvalue() gives an empty string for
        // null, so null is asked for separately.
        for (int column = 0; column < PQnfields(result.get()); ++column)
            text += (column ? "|" : "") + std::string(PQgetisnull(result.get(), row, column) ? "NULL" : PQgetvalue(result.get(), row, column));
        rows.push_back(text);
    }
    return rows;
}
