#!/bin/bash
# Builds the Debian package, checks its metadata and contents, unpacks it into a
# scratch root and runs the installed program on its own Xvfb against the demo platform.
set -euo pipefail
BUILD_DIR=$1
DEMO=$2
WORK=$(mktemp -d /tmp/veilpane-package-XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$BUILD_DIR" && cpack -G DEB -B "$WORK/out" >/dev/null) || fail "cpack failed"
DEB=$(ls "$WORK"/out/veilpane_*.deb 2>/dev/null | head -1)
[ -n "$DEB" ] || fail "no package was written"

DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libgtk-3-0 libwebkit2gtk-4.1-0; do
    [[ "$DEPENDS" == *"$lib"* ]] || fail "Depends lacks $lib: $DEPENDS"
done
CONTENTS=$(dpkg-deb -c "$DEB")
for file in ./usr/bin/veilpane ./usr/share/applications/veilpane.desktop \
            ./usr/share/icons/hicolor/256x256/apps/veilpane.png; do
    grep -q " $file\$" <<<"$CONTENTS" || fail "package lacks $file"
done
if grep -q "demo-platform\|draw-assets" <<<"$CONTENTS"; then fail "package holds test tools"; fi

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
grep -q "^Exec=veilpane$" "$ROOT/usr/share/applications/veilpane.desktop" || fail "desktop entry"

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null)
PIDS+=($!)
read -r -t 20 DISPLAY_NUMBER <&3 || fail "Xvfb did not start"
export DISPLAY=":$DISPLAY_NUMBER"

exec 4< <("$DEMO" --port 0)
PIDS+=($!)
read -r -t 20 LINE <&4 || fail "the demo platform did not start"
PORT=$(sed -E 's/.*:([0-9]+)\/$/\1/' <<<"$LINE")

export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
export WEBKIT_DISABLE_COMPOSITING_MODE=1
mkdir -p "$XDG_CONFIG_HOME/veilpane"
printf '[platform]\nlogin_url=http://127.0.0.1:%s/client_login.html\n' "$PORT" \
    > "$XDG_CONFIG_HOME/veilpane/veilpane.conf"

"$ROOT/usr/bin/veilpane" 2>"$WORK/stderr" &
APP=$!
PIDS+=($APP)
for _ in $(seq 1 100); do
    curl -s "http://127.0.0.1:$PORT/reports" | grep -q '"page":"/client_login.html"' && break
    sleep 0.2
done
curl -s "http://127.0.0.1:$PORT/reports" | grep -q '"type":"load","page":"/client_login.html"' \
    || fail "the installed program did not load the sign-in page: $(cat "$WORK/stderr")"
xwininfo -root -tree | grep -q '"Orlandel": ("veilpane" "Veilpane")  1348x682' \
    || fail "no 1348x682 launcher window"

kill -TERM "$APP"
wait "$APP" 2>/dev/null || true
echo "package ok: $(basename "$DEB")"
