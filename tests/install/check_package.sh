#!/usr/bin/env bash
# Packs the build tree as it is into a Debian package, unpacks it into a
# scratch root and checks its files, lintian's report, and that it depends on
# the package of everything the program loads.
set -euo pipefail
build_dir="$1"
source "$(dirname "$0")/installed_tree.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then echo "not one package: ${debs[*]}"; exit 1; fi
deb="${debs[0]}"
fail=0

dpkg-deb -x "$deb" "$work/root"
[ "$(ls -A "$work/root")" = usr ] || { echo "files outside /usr:"; ls -A "$work/root"; fail=1; }
check_installed_tree "$work/root/usr" .gz \
    share/doc/vell-editor/copyright share/doc/vell-editor/changelog.gz || fail=1

lintian --fail-on error,warning "$deb" || { echo "lintian reports errors or warnings"; fail=1; }

depends="$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')"
echo "Depends: $(paste -sd' ' <<<"$depends")"
for name in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqscintilla2-qt6-15 libacl1 libattr1; do
    grep -qx "$name" <<<"$depends" || { echo "no dependency on $name"; fail=1; }
done

# Every file the program loads: the libraries it links to, Qt's X11 platform
# plugin, the translations and the font it asks for. One of the packages that
# hold each must be a dependency.
mapfile -t loaded < <(objdump -p "$work/root/usr/bin/vell-editor" | awk '$1 == "NEEDED" { print $2 }')
loaded+=(platforms/libqxcb.so qtbase_fr.qm qscintilla_fr.qm LiberationSans-Regular.ttf)
for file in "${loaded[@]}"; do
    owners="$(dpkg -S "*/$file" 2>/dev/null | sed 's/: .*//' | tr ', ' '\n\n' | sed 's/:.*//' | sort -u)" || true
    if [ -z "$owners" ]; then echo "no installed package holds $file"; fail=1; continue; fi
    grep -qxFf <(echo "$owners") <<<"$depends" || { echo "$file: none of $(paste -sd' ' <<<"$owners") is a dependency"; fail=1; }
done

# Every dependency exists in this system's archive or is installed.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; echo "dependencies cannot be met"; fail=1; }

[ "$fail" -eq 0 ] && echo "package complete, valid and with its dependencies"
exit "$fail"
