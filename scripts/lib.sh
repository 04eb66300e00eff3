# Shared by the scripts: installs what is missing and builds.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# The test build turns every warning into an error; a user's build does
# not, so that a newer compiler's new warnings never refuse them the editor.
# The test build also builds the benchmarks (without running them), so that
# none of them rots unseen.
TEST_BUILD=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DVELL_BENCHMARKS=ON)
USER_BUILD=(-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF)

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v '^\s*#' "$ROOT/scripts/packages.txt" | grep -v '^\s*$')
    for p in "${wanted[@]}"; do
        if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build [CMAKE OPTION...]: configures build/ with the options, then builds it.
build() {
    install_packages
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$BUILD_DIR" -j"$(nproc)"
}
