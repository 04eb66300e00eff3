#!/usr/bin/env bash
# Installs into a scratch DESTDIR and checks what a desktop needs is there
# and valid.
set -euo pipefail
build_dir="$1"
source_dir="$2"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build_dir" --prefix /usr/local >/dev/null
root="$dest/usr/local"
fail=0
for f in bin/vell-editor share/applications/vell-editor.desktop \
         share/metainfo/org.velleditor.VellEditor.metainfo.xml share/man/man1/vell-editor.1; do
    [ -e "$root/$f" ] || { echo "missing: $f"; fail=1; }
done
for size in 16 22 24 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/vell-editor.png"
    if [ ! -e "$icon" ]; then echo "missing icon ${size}"; fail=1; continue; fi
    got="$(identify -format '%wx%h' "$icon")"
    [ "$got" = "${size}x${size}" ] || { echo "icon ${size} is $got"; fail=1; }
done
desktop-file-validate "$root/share/applications/vell-editor.desktop" || fail=1
grep -qx 'Exec=vell-editor %f' "$root/share/applications/vell-editor.desktop" || { echo "Exec line"; fail=1; }
appstreamcli validate --no-net "$root/share/metainfo/org.velleditor.VellEditor.metainfo.xml" || fail=1
man -l "$root/share/man/man1/vell-editor.1" >/dev/null 2>&1 || { echo "manual page does not format"; fail=1; }
[ "$fail" -eq 0 ] && echo "installation complete and valid"
exit "$fail"
