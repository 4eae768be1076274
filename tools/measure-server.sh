#!/usr/bin/env bash
# The server's figures for docs/performance.md: the load tests at the full counts (5,000
# distinct recordings from 200 clients on 4 servers sharing one database: stored once, a server
# killed, PostgreSQL restarted), then nelavi_server_measure (proved submissions a second on one
# core with the full-game recording, answer times and memory with 200 clients, SQLite and
# PostgreSQL). Loopback only; every server and the PostgreSQL cluster are the run's own.
# Usage: tools/measure-server.sh [RECORDINGS] [CLIENTS]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-5000}
clients=${2:-200}
cmake --preset release >/dev/null
cmake --build --preset release -j 8 --target nelavi_server_tests nelavi_server_measure >/dev/null
echo "== load tests: $count recordings, $clients clients, 4 servers"
NELAVI_LOAD_RECORDINGS=$count NELAVI_LOAD_CLIENTS=$clients build/tests/nelavi_server_tests --gtest_filter='*LoadTest*' |
  grep -E '^(load|kill|database|server memory)|FAILED|PASSED|SKIPPED'
echo "== figures"
build/tests/nelavi_server_measure "$count" "$clients"
