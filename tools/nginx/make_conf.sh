#!/usr/bin/env bash
# The one nginx configuration of the test suites, the demo and the benchmarks:
# nginx serving one folder on 127.0.0.1, with its configuration, pid file, logs
# and temporary files in a prefix folder of its own, so that it needs no root
# and touches nothing else. With --run it then starts that nginx in the
# foreground in place of this script (the caller's child is the nginx master:
# SIGTERM or SIGQUIT stops it and its workers).
#
# usage: make_conf.sh [--workers N] [--rate-limit BYTES] [--webdav] [--run] PREFIX ROOT PORT
#   --workers N          worker processes (default 1; benchmarks ask for more so
#                        that nginx is not what they measure)
#   --rate-limit BYTES   bytes per second per connection (default 0: unlimited)
#   --webdav             also take uploads (WebDAV PUT, DELETE, MKCOL, COPY, MOVE;
#                        folders made as needed), as an origin for
#                        "korvane-packager upload"
# PREFIX receives nginx.conf, nginx.pid, error.log, access.log and tmp/. Each
# line of access.log is "<request uri> <status> <body bytes sent>". Documents
# ending in .json are sent as their ".json.gz" copies where those exist.
# Chunks (<hh>/<sha256>) go out with "Cache-Control: public, max-age=31536000,
# immutable", documents (.json, .json.gz, .sig) with "Cache-Control: no-cache".
# Exits 2 on a usage error, 77 with --run when nginx is not installed.
set -euo pipefail

usage() { echo "usage: $0 [--workers N] [--rate-limit BYTES] [--webdav] [--run] PREFIX ROOT PORT" >&2; exit 2; }
WORKERS=1
RATE_LIMIT=0
RUN=0
WEBDAV=0
while [ $# -gt 0 ]; do
  case "$1" in
    --workers) [ $# -ge 2 ] || usage; WORKERS=$2; shift 2 ;;
    --rate-limit) [ $# -ge 2 ] || usage; RATE_LIMIT=$2; shift 2 ;;
    --run) RUN=1; shift ;;
    --webdav) WEBDAV=1; shift ;;
    --*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || usage
PREFIX=$(realpath -m "$1")
ROOT=$(realpath -m "$2")
PORT=$3
number() { [[ $1 =~ ^[0-9]+$ ]]; }
number "$PORT" && number "$WORKERS" && number "$RATE_LIMIT" && [ "$WORKERS" -ge 1 ] \
  || { echo "make_conf.sh: PORT, --workers and --rate-limit take whole numbers" >&2; exit 2; }
# Paths go into the configuration in double quotes.
for path in "$PREFIX" "$ROOT"; do
  case "$path" in
    *'"'* | *'\'* | *$'\n'*) echo "make_conf.sh: cannot quote the path $path for nginx" >&2; exit 2 ;;
  esac
done

mkdir -p "$PREFIX/tmp"
# An upload origin: uploads of any size, written whole to a temporary file
# before they replace anything.
DAV_LINES=
if [ "$WEBDAV" -eq 1 ]; then
  DAV_LINES="dav_methods PUT DELETE MKCOL COPY MOVE; create_full_put_path on; dav_access user:rw group:r all:r; client_max_body_size 0;"
fi
# As root, workers would otherwise drop to a user that cannot read private
# temporary folders.
USER_LINE=
if [ "$(id -u)" -eq 0 ]; then USER_LINE="user root;"; fi
cat > "$PREFIX/nginx.conf" <<CONF
$USER_LINE
daemon off;
worker_processes $WORKERS;
pid "$PREFIX/nginx.pid";
error_log "$PREFIX/error.log" warn;
events { worker_connections 1024; }
http {
  default_type application/octet-stream;
  log_format bytes '\$request_uri \$status \$body_bytes_sent';
  access_log "$PREFIX/access.log" bytes;
  client_body_temp_path "$PREFIX/tmp/body"; proxy_temp_path "$PREFIX/tmp/proxy";
  fastcgi_temp_path "$PREFIX/tmp/fastcgi"; uwsgi_temp_path "$PREFIX/tmp/uwsgi";
  scgi_temp_path "$PREFIX/tmp/scgi";
  sendfile on; tcp_nopush on;
  keepalive_timeout 65; keepalive_requests 1000000;
  # Manifests and documents go out as the gzip copies the packaging tool
  # writes beside them ("<name>.json.gz") to clients that accept gzip; chunks
  # are compressed already. ETag and Last-Modified (and so 304 answers to
  # If-None-Match / If-Modified-Since) come from the file actually sent.
  gzip_vary on;
  # What caches between here and the players (a CDN, a LAN proxy) may keep. A
  # chunk is named by the SHA-256 of its content (<hh>/<sha256>): its bytes never
  # change, so it may be kept for ever. The configuration document, manifests,
  # signatures and their gzip copies change with every release: a cache may keep
  # them but must ask here first (answered 304 while unchanged). Anything else
  # (errors among them) carries no Cache-Control.
  map \$uri \$korvane_cache_control {
    "~/[0-9a-f]{2}/[0-9a-f]{64}\$" "public, max-age=31536000, immutable";
    "~\.(json|json\.gz|sig)\$" "no-cache";
    default "";
  }
  server {
    listen 127.0.0.1:$PORT; root "$ROOT"; limit_rate $RATE_LIMIT;
    add_header Cache-Control \$korvane_cache_control;
    $DAV_LINES
    location / { location ~ \.json\$ { gzip_static on; } }
  }
}
CONF

if [ "$RUN" -eq 1 ]; then
  NGINX=$(command -v nginx || ls /usr/sbin/nginx 2>/dev/null || true)
  if [ -z "$NGINX" ]; then
    echo "make_conf.sh: nginx is not installed (scripts/setup.sh installs it)" >&2
    exit 77
  fi
  exec "$NGINX" -p "$PREFIX/" -c "$PREFIX/nginx.conf" -e "$PREFIX/error.log"
fi
