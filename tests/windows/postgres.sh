# A throwaway PostgreSQL 15 cluster on the Linux side for a test of Windows programs
# under wine, which reach it over TCP at 127.0.0.1: sourced, with POSTGRES_BIN set.
# The server refuses to run as root: under root it runs as "nobody". Password
# authentication (SCRAM) for the superuser t728k, whose password is in $cluster_password.
#
#   cluster_init; cluster_start; cluster_sql 'SELECT 1'; cluster_stop   (removed at exit)
cluster_folder=$(mktemp -d)
cluster_password=cluster-secret-$RANDOM
cluster_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_server_user() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
cluster_init() {
  [ "$(id -u)" -ne 0 ] || chown nobody "$cluster_folder"
  echo "$cluster_password" >"$cluster_folder/password"
  as_server_user "$POSTGRES_BIN/initdb" --no-sync --auth=scram-sha-256 --username=t728k \
    --pwfile="$cluster_folder/password" -D "$cluster_folder/data" >"$cluster_folder/initdb.log" 2>&1
}
cluster_start() {
  as_server_user "$POSTGRES_BIN/pg_ctl" -D "$cluster_folder/data" -l "$cluster_folder/server.log" -w \
    -o "-p $cluster_port -k $cluster_folder -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
}
cluster_stop() { as_server_user "$POSTGRES_BIN/pg_ctl" -D "$cluster_folder/data" -m fast -w stop >/dev/null 2>&1 || true; }
# SQL as the superuser; rows as psql -At prints them.
cluster_sql() {
  PGPASSWORD=$cluster_password "$POSTGRES_BIN/psql" -X -q -At -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$cluster_port" \
    -U t728k -d postgres -c "$1"
}
cluster_conninfo() { echo "host=127.0.0.1 port=$cluster_port dbname=postgres user=$1"; }
cluster_remove() {
  cluster_stop
  rm -rf "$cluster_folder"
}
