#!/bin/bash
# Builds the Debian package, checks its metadata and contents, unpacks it into a
# scratch root and runs the installed program on its own Xvfb against the demo platform,
# which must complete the desktop's startup notification.
set -euo pipefail
BUILD_DIR=$1
DEMO=$2
STARTUP_WATCH=$3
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

# Errors and warnings fail; the informational tags are shown.
LINTIAN=$(lintian --fail-on error,warning --display-info "$DEB" 2>&1) \
    || fail "lintian: $LINTIAN"
grep -v "root privileges" <<<"$LINTIAN" || true

# dpkg-shlibdeps finds the libraries, the C library among them.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0; do
    [[ "$DEPENDS" == *"$lib "* || "$DEPENDS" == *"$lib," || "$DEPENDS" == *"$lib" ]] \
        || fail "Depends lacks $lib: $DEPENDS"
done
APP_ID=net.orlandel.Veilpane
ICONS=./usr/share/icons/hicolor
CONTENTS=$(dpkg-deb -c "$DEB")
for file in ./usr/games/veilpane ./usr/share/applications/$APP_ID.desktop \
            ./usr/share/metainfo/$APP_ID.metainfo.xml ./usr/share/man/man6/veilpane.6.gz \
            ./usr/share/doc/veilpane/copyright ./usr/share/doc/veilpane/changelog.gz \
            $ICONS/scalable/apps/veilpane.svg; do
    grep -q " $file\$" <<<"$CONTENTS" || fail "package lacks $file"
done
if grep -q "demo-platform\|draw-assets\|startup_watch" <<<"$CONTENTS"; then
    fail "package holds test tools"
fi

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
for size in 16 32 48 64 128 256; do
    icon="$ROOT/$ICONS/${size}x${size}/apps/veilpane.png"
    file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" \
        || fail "no ${size}x${size} icon: $(file "$icon")"
done
VERSION=$(dpkg-deb -f "$DEB" Version)
zcat "$ROOT/usr/share/doc/veilpane/changelog.gz" | head -1 | grep -q "^veilpane ($VERSION) " \
    || fail "the changelog's latest entry is not version $VERSION"

DESKTOP="$ROOT/usr/share/applications/$APP_ID.desktop"
desktop-file-validate "$DESKTOP" || fail "desktop-file-validate"
grep -q "^Exec=veilpane$" "$DESKTOP" || fail "desktop entry runs something else"
grep -q "^StartupNotify=true$" "$DESKTOP" || fail "desktop entry without StartupNotify"
grep -q "<id>$APP_ID</id>" "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" \
    || fail "the metainfo's id is not the desktop entry's"
# The metainfo is checked with its desktop entry, as installed.
appstreamcli validate-tree --no-net "$ROOT" || fail "appstreamcli validate-tree"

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

exec 5< <("$STARTUP_WATCH")
PIDS+=($!)
read -r -t 20 LINE <&5 && [ "$LINE" = ready ] || fail "cannot watch startup notification"

STARTUP_ID="veilpane-package-test-$$_TIME0"
DESKTOP_STARTUP_ID=$STARTUP_ID "$ROOT/usr/games/veilpane" 2>"$WORK/stderr" &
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

NOTICE=""
while [[ "$NOTICE" != "remove: ID=\"$STARTUP_ID\""* && "$NOTICE" != "remove: ID=$STARTUP_ID"* ]]; do
    read -r -t 20 NOTICE <&5 || fail "the program did not complete startup notification"
done

kill -TERM "$APP"
wait "$APP" 2>/dev/null || true
echo "package ok: $(basename "$DEB")"
