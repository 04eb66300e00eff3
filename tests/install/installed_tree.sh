# shellcheck shell=bash
# Checks of an installed tree, shared by the install and package tests.
installed_files_list="$(dirname "${BASH_SOURCE[0]}")/installed_files.txt"

# check_installed_tree PREFIX MAN_SUFFIX [EXTRA_FILE...]
# PREFIX must hold exactly the files of installed_files.txt, manual pages
# ending in MAN_SUFFIX ("" or ".gz"), plus the EXTRA_FILEs; and what a
# desktop reads must be valid. Prints each fault; fails if there is one.
check_installed_tree() {
    local prefix="$1" man_suffix="$2" fail=0 expected actual f size got
    shift 2
    expected="$(
        grep -v -e '^\s*#' -e '^\s*$' "$installed_files_list" | sed "s|^share/man/.*|&$man_suffix|"
        [ "$#" -eq 0 ] || printf '%s\n' "$@"
    )"
    expected="$(sort <<<"$expected")"
    actual="$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | sort)"
    if [ "$expected" != "$actual" ]; then
        diff <(echo "$expected") <(echo "$actual") | sed -n 's/^</missing:/p; s/^>/unexpected:/p' || true
        fail=1
    fi
    while read -r f; do
        [[ "$f" =~ /([0-9]+)x([0-9]+)/ ]] || continue
        size="${BASH_REMATCH[1]}x${BASH_REMATCH[2]}"
        [ -e "$prefix/$f" ] || continue # reported above
        got="$(identify -format '%wx%h' "$prefix/$f")"
        [ "$got" = "$size" ] || { echo "icon $f is $got"; fail=1; }
    done <<<"$expected"
    local desktop="$prefix/share/applications/vell-editor.desktop"
    desktop-file-validate "$desktop" || fail=1
    grep -qx 'Exec=vell-editor %f' "$desktop" || { echo "Exec line"; fail=1; }
    appstreamcli validate --no-net "$prefix/share/metainfo/org.velleditor.VellEditor.metainfo.xml" || fail=1
    man -l "$prefix/share/man/man1/vell-editor.1$man_suffix" >/dev/null 2>&1 ||
        { echo "manual page does not format"; fail=1; }
    return "$fail"
}
