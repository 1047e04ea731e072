#!/usr/bin/env bash
# Runs a copy of scripts/test on stub tools (cmake, ctest, the fuzz runner, install-deps and the
# system tools it asks) and checks its exit status as each suite, build or listing fails in turn:
# any failure must be the script's, and with everything passing it exits 0 after running every
# suite, with each build configured with all the options it relies on.
# Usage: GateScript.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
tree=$work/tree
stubs=$work/stubs
mkdir -p "$tree/scripts" "$tree/fuzz" "$stubs"
cp "$source_dir/scripts/test" "$tree/scripts/test"

# The script runs as from a fresh shell: the settings of a run around this one (the German
# locale of its sanitizer suite, its skips) do not reach it.
unset LANG LC_ALL LANGUAGE LOCPATH KRS_SKIP_SANITIZERS KRS_SKIP_FUZZ KRS_FUZZ_SECONDS

# Every stub appends what it was asked to KRS_STUB_LOG and fails where KRS_STUB_FAIL names it.
stub() {
    local file=$1
    shift
    {
        echo '#!/usr/bin/env bash'
        echo 'set -euo pipefail'
        echo 'fail() { [ "${KRS_STUB_FAIL:-}" != "$1" ]; }'
        printf '%s\n' "$@"
    } >"$file"
    chmod +x "$file"
}
stub "$tree/scripts/install-deps" 'echo install-deps >>"$KRS_STUB_LOG"'
stub "$tree/fuzz/run-fuzz" 'echo "fuzz $1" >>"$KRS_STUB_LOG"' 'fail fuzz'
stub "$stubs/nproc" 'echo 2'
stub "$stubs/clang++" 'exit 0'
stub "$stubs/ccache" 'exit 0'
stub "$stubs/dpkg-architecture" 'echo x86_64-linux-gnu'
stub "$stubs/locale" 'echo C; [ -n "${KRS_STUB_NO_GERMAN:-}" ] || echo de_DE.utf8'
stub "$stubs/localedef" 'echo localedef >>"$KRS_STUB_LOG"' 'mkdir -p "${!#}"'
# cmake [--fresh] -S . -B DIR OPTIONS... writes DIR/CMakeCache.txt (with the compiler, and
# KRS_BUILD_FUZZ where asked) and keeps the options in DIR/options; cmake --build DIR fails where
# KRS_STUB_FAIL is "build DIR".
stub "$stubs/cmake" '
if [ "$1" = --build ]; then
    echo "build $2" >>"$KRS_STUB_LOG"
    fail "build $2"
    exit 0
fi
fresh=""
[ "$1" != --fresh ] || { fresh=" fresh"; shift; }
[ "$1 $2 $3" = "-S . -B" ] || { echo "cmake: unexpected $*" >&2; exit 2; }
dir=$4
shift 4
mkdir -p "$dir"
printf "%s\n" "$@" >"$dir/options"
: >"$dir/CMakeCache.txt"
for option in "$@"; do
    case $option in
    -DKRS_BUILD_FUZZ=ON) echo KRS_BUILD_FUZZ:BOOL=ON >>"$dir/CMakeCache.txt" ;;
    -DCMAKE_CXX_COMPILER=*)
        echo "CMAKE_CXX_COMPILER:STRING=$(command -v "${option#*=}")" >>"$dir/CMakeCache.txt" ;;
    esac
done
echo "configure $dir$fresh" >>"$KRS_STUB_LOG"'
# ctest -N lists one test in every build and one more in the normal build; a run logs and fails
# as the suite it is: normal, core, sanitizer, beside (the normal build's extra test in German,
# beside the sanitizer suite) or german (the normal suite again in German).
stub "$stubs/ctest" '
dir="" pattern="" list=0
while [ $# -gt 0 ]; do
    case $1 in
    --test-dir) dir=$2; shift ;;
    -R) pattern=$2; shift ;;
    -N) list=1 ;;
    esac
    shift
done
if [ "$list" = 1 ]; then
    fail list
    echo "  Test  #1: core.works"
    [ "$dir" != build ] || echo "  Test  #2: install.relocated"
    exit 0
fi
german=0
[ "${LC_ALL:-}" != de_DE.UTF-8 ] || german=1
case "$dir $german $pattern" in
"build 0 ") suite=normal ;;
"build-core 0 ") suite=core ;;
"build-asan 1 ") suite=sanitizer ;;
"build 1 ^(install\.relocated)\$") suite=beside ;;
"build 1 ") suite=german ;;
*) suite="unexpected ctest: $dir $german $pattern" ;;
esac
echo "$suite" >>"$KRS_STUB_LOG"
fail "$suite"'

all=$'install-deps\nconfigure build\nbuild build\nnormal\nconfigure build-core\nbuild build-core
core\nconfigure build-asan\nbuild build-asan\nsanitizer\nbeside\nfuzz build-asan'
# The suites the script must have run, in any order (two run at once).
expect_log() {
    local expected
    expected=$(sort <<<"$1")
    if [ "$(sort "$work/log")" != "$expected" ]; then
        echo "ran:" >&2
        cat "$work/log" >&2
        echo "expected:" >&2
        echo "$expected" >&2
        return 1
    fi
}

failures=0
# What fails, the exit status expected (0, or "fail" for any other), environment.
while IFS='|' read -r failing expected environment; do
    : >"$work/log"
    status=0
    # shellcheck disable=SC2086 # the environment column is a list of assignments
    env PATH="$stubs:$PATH" KRS_STUB_LOG="$work/log" KRS_STUB_FAIL="$failing" $environment \
        "$tree/scripts/test" >"$work/output" 2>&1 || status=$?
    if { [ "$expected" = 0 ] && [ "$status" != 0 ]; } ||
        { [ "$expected" = fail ] && [ "$status" = 0 ]; }; then
        echo "FAIL: with '${failing:-nothing}' failing ($environment) scripts/test exited" \
            "$status, expected $expected:" >&2
        cat "$work/output" "$work/log" >&2
        failures=$((failures + 1))
    fi
    if grep -q '^unexpected' "$work/log"; then
        echo "FAIL: scripts/test ran a suite the stubs do not know:" >&2
        cat "$work/log" >&2
        failures=$((failures + 1))
    fi
done <<'CASES'
|0|
normal|fail|
core|fail|
sanitizer|fail|
beside|fail|
fuzz|fail|
list|fail|
build build|fail|
build build-core|fail|
build build-asan|fail|
german|fail|KRS_SKIP_SANITIZERS=1
|0|KRS_SKIP_SANITIZERS=1
|0|KRS_STUB_NO_GERMAN=1
CASES

# Everything passing: every suite ran (the last run also made the German locale).
expect_log "$all"$'\nlocaledef' || failures=$((failures + 1))

# A folder configured with another compiler is configured afresh (cmake would drop the options).
: >"$work/log"
sed -i 's|^CMAKE_CXX_COMPILER:.*|CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/clang++|' \
    "$tree/build/CMakeCache.txt"
env PATH="$stubs:$PATH" KRS_STUB_LOG="$work/log" "$tree/scripts/test" >"$work/output" 2>&1 || {
    echo "FAIL: scripts/test failed on a folder configured with another compiler:" >&2
    cat "$work/output" >&2
    failures=$((failures + 1))
}
expect_log "${all/configure build$'\n'/configure build fresh$'\n'}" || failures=$((failures + 1))

# Each build states the options it relies on, whatever its folder was configured with before.
for dir in build build-core build-asan; do
    for option in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_COMPILE_WARNING_AS_ERROR \
        CMAKE_CXX_COMPILER_LAUNCHER CMAKE_INSTALL_LIBDIR BUILD_TESTING KRS_WITH_QT KRS_WITH_PYTHON \
        KRS_WITH_POSTGRESQL KRS_BUILD_BENCH KRS_BUILD_FUZZ KRS_SANITIZE KRS_LIGHT_TEST_BUILD; do
        if ! grep -q "^-D$option=" "$tree/$dir/options"; then
            echo "FAIL: $dir is configured without $option:" >&2
            cat "$tree/$dir/options" >&2
            failures=$((failures + 1))
        fi
    done
done
grep -qx -- -DKRS_WITH_QT=ON "$tree/build/options" &&
    grep -qx -- -DKRS_WITH_QT=OFF "$tree/build-core/options" &&
    grep -qx -- -DKRS_SANITIZE=ON "$tree/build-asan/options" || {
    echo "FAIL: the builds are not configured as the normal, the core and the sanitizer build" >&2
    failures=$((failures + 1))
}

[ "$failures" = 0 ]
