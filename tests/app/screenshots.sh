#!/usr/bin/env bash
# screenshots.sh PROGRAM OUTPUT_FOLDER
# Runs the program under Xvfb with a fresh data folder and the screenshot
# switch, then checks that every tool left a picture. A small web server on
# loopback with a few open client connections gives the NetStat page rows to
# show, as it would have on a working machine.
set -euo pipefail
program=$1
out=$2
data=$(mktemp -d /tmp/larkspur-shots.XXXXXX)
nginx_pid=
stop() {
  exec 3>&- 4>&- 5>&- 2>/dev/null || true
  if [ -n "$nginx_pid" ] && [ "$nginx_pid" -gt 1 ]; then kill "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$data"
}
trap stop EXIT
rm -rf "$out"
mkdir -p "$out" "$data/web"

cat >"$data/web/nginx.conf" <<CONF
daemon off;
pid $data/web/nginx.pid;
error_log $data/web/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $data/web;
  server { listen 127.0.0.1:8080; listen [::1]:8080; root $data/web; }
}
CONF
nginx -c "$data/web/nginx.conf" -p "$data/web" &
nginx_pid=$!
for _ in $(seq 100); do
  (exec 6<>/dev/tcp/127.0.0.1/8080) 2>/dev/null && break
  sleep 0.05
done
exec 3<>/dev/tcp/127.0.0.1/8080 4<>/dev/tcp/127.0.0.1/8080 5<>/dev/tcp/::1/8080

LARKSPUR_DATA_DIR=$data LARKSPUR_SCREENSHOT_DIR=$out \
  timeout 90 xvfb-run -a -s "-screen 0 1280x800x24" "$program"
count=$(ls "$out"/*.png 2>/dev/null | wc -l)
echo "screenshots: $count in $out"
[ "$count" -eq 10 ]
[ -s "$data/Larkspur.xml" ]
