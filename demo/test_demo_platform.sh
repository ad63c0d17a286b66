#!/usr/bin/env bash
# Drives veilpane-demo-platform over HTTP with curl and checks its routes.
#
# Usage: test_demo_platform.sh [path/to/veilpane-demo-platform]
# (or set VEILPANE_DEMO_PLATFORM). Exits non-zero if any check fails.

set -u

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-${VEILPANE_DEMO_PLATFORM:-}}
if [[ -z $bin ]]; then
    for candidate in "$here/../build/demo/veilpane-demo-platform" \
                     "$here/../build/veilpane-demo-platform" \
                     "$PWD/demo/veilpane-demo-platform" \
                     "$PWD/veilpane-demo-platform"; do
        if [[ -x $candidate ]]; then
            bin=$candidate
            break
        fi
    done
fi
if [[ -z $bin || ! -x $bin ]]; then
    echo "veilpane-demo-platform not found; pass its path as the first argument" >&2
    exit 2
fi
command -v curl >/dev/null || { echo "curl is required" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check() { # check DESCRIPTION EXPECTED ACTUAL
    if [[ $2 != "$3" ]]; then
        fail "$1: expected [$2], got [$3]"
    fi
}
contains() { # contains DESCRIPTION NEEDLE FILE
    grep -qF -- "$2" "$3" || fail "$1: [$2] not found"
}

# Starts the server on a free port; sets port, base and server_pid.
start_server() {
    "$bin" --port 0 >"$work/stdout" 2>"$work/stderr" &
    server_pid=$!
    pids+=("$server_pid")
    local i line=""
    for ((i = 0; i < 100; i++)); do
        line=$(head -n 1 "$work/stdout" 2>/dev/null)
        [[ -n $line ]] && break
        sleep 0.05
    done
    if [[ ! $line =~ ^veilpane-demo-platform\ listening\ on\ http://127\.0\.0\.1:([0-9]+)/$ ]]; then
        echo "FAIL: unexpected first line [$line]; stderr: $(cat "$work/stderr")" >&2
        exit 1
    fi
    port=${BASH_REMATCH[1]}
    base="http://127.0.0.1:$port"
}

# code URL [curl args...]: prints the status code only; the body goes to $out.
code() {
    local url=$1
    shift
    curl -s -o "${out:-/dev/null}" -w '%{http_code}' "$@" "$url"
}

start_server

# --- sign-in page, served the same for every host the launcher may use ----------
for host in "localhost:$port" "127.0.0.1:$port" "s1.localhost:$port"; do
    check "login page via $host" 200 \
        "$(out="$work/login-$host.html" code "$base/client_login.html" -H "Host: $host")"
done
cmp -s "$work/login-localhost:$port.html" "$work/login-s1.localhost:$port.html" ||
    fail "login page differs between hosts"
page="$work/login-localhost:$port.html"
for needle in 'Orlandel' 'id="name" name="name"' 'id="password" name="password" type="password"' \
              'id="signin"' 'method="post" action="/login"' '<script src="/report.js">'; do
    contains "login page" "$needle" "$page"
done
grep -q 'Signed in as' "$page" && fail "login page shows a session without a cookie"

# --- signing in ------------------------------------------------------------------
check "good login" 303 \
    "$(code "$base/login" -D "$work/login.headers" -d 'name=Hero_01-x&password=secret')"
tr -d '\r' <"$work/login.headers" >"$work/login.h"
check "login redirect" "Location: http://s1.localhost:$port/play?username=Hero_01-x" \
    "$(grep -i '^Location:' "$work/login.h")"
cookie_line=$(grep -i '^Set-Cookie:' "$work/login.h")
[[ $cookie_line =~ ^Set-Cookie:\ veilpane_session=([0-9a-f]{32})\;\ Path=/\;\ Max-Age=2592000\;\ HttpOnly\;\ SameSite=Lax$ ]] ||
    fail "session cookie: [$cookie_line]"
token=${BASH_REMATCH[1]:-none}

curl -s -b "veilpane_session=$token" "$base/client_login.html" >"$work/signed-in.html"
contains "signed-in page" "Signed in as Hero_01-x" "$work/signed-in.html"
contains "signed-in page" "href=\"http://s1.localhost:$port/play?username=Hero_01-x\">Continue</a>" \
    "$work/signed-in.html"
curl -s -b "veilpane_session=0123456789abcdef0123456789abcdef" "$base/client_login.html" |
    grep -q 'Signed in as' && fail "unknown session token shows as signed in"

long_name=$(printf 'n%.0s' {1..32})
check "32-character name" 303 "$(code "$base/login" -d "name=$long_name&password=x")"

# form body | expected status
while IFS='|' read -r body expected; do
    check "login [$body]" "$expected" "$(code "$base/login" --data-raw "$body")"
done <<EOF
|400
name=&password=x|400
password=x|400
name=hero|400
name=hero&password=|400
name=${long_name}x&password=x|400
name=he%20ro&password=x|400
name=he.ro&password=x|400
name=%C3%A9&password=x|400
name=%3Cb%3E&password=x|400
%zz&=%|400
EOF
check "login as text/plain" 415 \
    "$(code "$base/login" -H 'Content-Type: text/plain' --data-raw 'name=a&password=b')"
curl -s --data-raw 'name=&password=x' "$base/login" | grep -q 'href="/client_login.html"' ||
    fail "login error page has no way back"

# --- reports ---------------------------------------------------------------------
check "clear" 204 "$(code "$base/reports/clear" -X POST)"
check "empty reports" '[]' "$(curl -s "$base/reports")"
post_report() { code "$base/report" -H 'Content-Type: application/json' --data-binary "$@"; }
check "report 1" 204 "$(post_report '{"type":"keydown","page":"/play","key":"Enter","code":"Enter"}')"
check "report 2" 204 "$(post_report ' { "type" : "x", "n" : [1, -2.5e3, {"a": null}], "s": "\u00e9\ud83d\ude00\n", "seq": 7 } ')"
# sendBeacon sends text/plain and a page may leave "page" out: the Referer fills in
check "report 3" 204 \
    "$(code "$base/report" -H 'Content-Type: text/plain' -H "Referer: http://s1.localhost:$port/test/keys.html?q=1" \
        --data-binary '{"type":"mousedown","button":2}')"
curl -s -D "$work/reports.headers" "$base/reports" >"$work/reports.json"
check "stored reports" \
    '[{"type":"keydown","page":"/play","key":"Enter","code":"Enter","seq":1},{"type":"x","n":[1,-2.5e3,{"a":null}],"s":"é😀\n","seq":2,"page":""},{"type":"mousedown","button":2,"page":"/test/keys.html","seq":3}]' \
    "$(cat "$work/reports.json")"
grep -qi '^Content-Type: application/json' "$work/reports.headers" || fail "reports content type"
grep -qi '^Cache-Control: no-store' "$work/reports.headers" || fail "reports cache control"

printf '{"a":"%s"}' "$(head -c 65528 /dev/zero | tr '\0' x)" >"$work/64k.json"
printf '{"a":"%s"}' "$(head -c 65529 /dev/zero | tr '\0' x)" >"$work/64k1.json"
check "64 KB report" 204 "$(post_report @"$work/64k.json")"
check "64 KB + 1 report" 400 "$(post_report @"$work/64k1.json")"
printf '{"a":"\xff"}' >"$work/latin1.json"
check "non-UTF-8 report" 400 "$(post_report @"$work/latin1.json")"
deep=$(printf '[%.0s' {1..70})$(printf ']%.0s' {1..70})
while IFS= read -r body; do
    check "bad report [$body]" 400 "$(post_report "$body")"
done <<EOF

[]
"text"
{
{"a":1,}
{"a":01}
{"a":1} {}
{a:1}
{"a":tru}
{"a":"\x"}
{"a":1.}
{"a":$deep}
EOF
check "chunked report" 411 \
    "$(code "$base/report" -H 'Transfer-Encoding: chunked' --data-binary '{"a":1}')"

# The store keeps the newest 10000: post 10002 in one connection.
curl -s "$base/reports/clear" -X POST
for ((i = 0; i < 10002; i++)); do echo "url = \"$base/report\""; done >"$work/many.cfg"
curl -s -o /dev/null -d '{"type":"flood"}' -K "$work/many.cfg"
curl -s "$base/reports" >"$work/flood.json"
check "capped report count" 10000 "$(grep -o '"type":"flood"' "$work/flood.json" | wc -l | tr -d ' ')"
first_seq=$(grep -o '"seq":[0-9]*' "$work/flood.json" | head -n 1 | cut -d: -f2)
last_seq=$(grep -o '"seq":[0-9]*' "$work/flood.json" | tail -n 1 | cut -d: -f2)
check "oldest reports dropped first" "$((last_seq - 9999))" "$first_seq"

# --- request counters ------------------------------------------------------------
curl -s "$base/reports/clear" -X POST
curl -s -o /dev/null "$base/play?username=a"
curl -s -o /dev/null "$base/play?username=b"
curl -s -o /dev/null -X POST "$base/play"
curl -s -o /dev/null "$base/test/tall.html"
curl -s -o /dev/null "$base/missing"
check "stats" '{"/missing":1,"/play":2,"/stats":1,"/test/tall.html":1}' "$(curl -s "$base/stats")"
check "clear resets counters and reports" '[]{"/reports":1,"/stats":1}' \
    "$(curl -s -X POST "$base/reports/clear"; curl -s "$base/reports"; curl -s "$base/stats")"

# --- pages and fixtures ----------------------------------------------------------
# path | status | content type
while IFS='|' read -r path status type; do
    actual=$(curl -s -o "$work/page" -w '%{http_code}|%{content_type}' "$base$path")
    check "GET $path" "$status|$type" "$actual"
done <<'EOF'
/play?username=Hero|200|text/html; charset=utf-8
/play|200|text/html; charset=utf-8
/report.js|200|text/javascript; charset=utf-8
/test/tall.html|200|text/html; charset=utf-8
/test/image.png|200|image/png
/test/frame.html|200|text/html; charset=utf-8
/test/inner.html|200|text/html; charset=utf-8
/test/alert.html|200|text/html; charset=utf-8
/test/keys.html|200|text/html; charset=utf-8
/test/colors.html|200|text/html; charset=utf-8
/test/slow?ms=0|200|text/html; charset=utf-8
/test/status?code=503|503|text/html; charset=utf-8
/|302|
/nothing|404|text/html; charset=utf-8
/test/|404|text/html; charset=utf-8
/play/|404|text/html; charset=utf-8
EOF
[[ $(curl -s "$base/test/image.png" | head -c 8 | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "image.png is not a PNG"
curl -s "$base/test/frame.html" | grep -qF '<iframe id="inner" src="/test/inner.html?username=frameuser"' ||
    fail "frame page has no iframe"
curl -s "$base/report.js" | grep -q 'window.veilpaneReport' || fail "report.js"

# The server decides "had" from the request, and sets the cookie only when absent.
curl -s -D "$work/c1.h" -c "$work/jar" "$base/test/cookie" >"$work/c1.html"
curl -s -D "$work/c2.h" -b "$work/jar" "$base/test/cookie" >"$work/c2.html"
contains "first cookie visit" "veilpaneReport('cookie', { had: false })" "$work/c1.html"
contains "second cookie visit" "veilpaneReport('cookie', { had: true })" "$work/c2.html"
check "cookie set" "Set-Cookie: veilpane_test=1; Path=/; Max-Age=86400" \
    "$(grep -i '^Set-Cookie:' "$work/c1.h" | tr -d '\r')"
grep -qi '^Set-Cookie:' "$work/c2.h" && fail "cookie set again although present"

# query | status
while IFS='|' read -r query expected; do
    check "status?$query" "$expected" "$(code "$base/test/status?$query")"
done <<'EOF'
code=400|400
code=404|404
code=599|599
code=399|400
code=600|400
code=200|400
code=|400
|400
code=abc|400
code=-500|400
code=5e2|400
EOF
while IFS='|' read -r query expected; do
    check "slow?$query" "$expected" "$(code "$base/test/slow?$query")"
done <<'EOF'
ms=|400
|400
ms=-5|400
ms=1.5|400
ms=abc|400
EOF

# Two slow answers in flight must not hold up a third request.
start_ns=$(date +%s%N)
curl -s -o "$work/slow1" -w '%{http_code}' "$base/test/slow?ms=1500" >"$work/slow1.code" &
slow1=$!
curl -s -o "$work/slow2" -w '%{http_code}' "$base/test/slow?ms=1500" >"$work/slow2.code" &
slow2=$!
sleep 0.3
check "fast request during slow ones" 200 "$(code "$base/client_login.html" -m 1)"
fast_ms=$((($(date +%s%N) - start_ns) / 1000000))
kill -0 "$slow1" 2>/dev/null || fail "slow request answered before its delay"
wait "$slow1" "$slow2"
total_ms=$((($(date +%s%N) - start_ns) / 1000000))
check "slow responses" "200 200" "$(cat "$work/slow1.code") $(cat "$work/slow2.code")"
((fast_ms < 1200)) || fail "fast request took until ${fast_ms} ms"
((total_ms >= 1500 && total_ms < 2900)) || fail "two parallel 1500 ms requests took ${total_ms} ms"
# An abandoned slow request must not upset the server when its timer fires.
curl -s -o /dev/null -m 0.2 "$base/test/slow?ms=400"
# A huge delay is capped rather than refused.
check "capped delay" 000 "$(code "$base/test/slow?ms=99999999999999999999" -m 0.5)"
sleep 0.4

# method | path | status
while IFS='|' read -r method path expected; do
    check "$method $path" "$expected" "$(code "$base$path" -X "$method")"
done <<'EOF'
POST|/play|405
DELETE|/client_login.html|405
PUT|/report|405
GET|/report|405
GET|/login|405
GET|/reports/clear|405
POST|/stats|405
POST|/test/cookie|405
OPTIONS|/play|405
POST|/nothing|404
EOF
curl -s -D - -o /dev/null -X POST "$base/play" | grep -qi '^Allow: GET, HEAD' || fail "405 without Allow"
check "HEAD /play" 200 "$(code "$base/play" -I)"
check "oversized body elsewhere" 413 "$(code "$base/login" --data-binary @"$work/64k1.json")"

# Malformed HTTP gets a 4xx and the server carries on.
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'NONSENSE\r\n\r\n' >&3
read -r -t 2 reply <&3
exec 3<&-
[[ $reply =~ ^HTTP/1\.[01]\ 4[0-9][0-9] ]] || fail "malformed request answered with [$reply]"
check "alive after bad requests" 200 "$(code "$base/stats")"

check "one line on stdout" 1 "$(wc -l <"$work/stdout" | tr -d ' ')"
kill -TERM "$server_pid"
wait "$server_pid"
check "exit status after SIGTERM" 0 "$?"

# --- command line ----------------------------------------------------------------
start_server
for args in "--port" "--port abc" "--port 65536" "--port -1" "--bogus" "extra"; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    "$bin" $args >/dev/null 2>"$work/usage"
    check "exit status for [$args]" 2 "$?"
    grep -q '^usage: veilpane-demo-platform' "$work/usage" || fail "no usage line for [$args]"
done
"$bin" --port "$port" >"$work/busy.out" 2>"$work/busy.err"
check "exit status on a busy port" 1 "$?"
grep -q "port $port .*already in use" "$work/busy.err" || fail "busy port message: $(cat "$work/busy.err")"
[[ -s $work/busy.out ]] && fail "busy server printed to stdout"
kill -INT "$server_pid"
wait "$server_pid"
check "exit status after SIGINT" 0 "$?"

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all demo platform checks passed"
