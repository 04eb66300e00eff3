#!/usr/bin/env bash
# Installs into a scratch DESTDIR and checks it holds exactly what a desktop
# needs, valid.
set -euo pipefail
build_dir="$1"
source "$(dirname "$0")/installed_tree.sh"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build_dir" --prefix /usr/local >/dev/null
[ "$(ls -A "$dest")" = usr ] || { echo "installed outside the prefix:"; ls -A "$dest"; exit 1; }
check_installed_tree "$dest/usr/local" "" || exit 1
echo "installation complete and valid"
