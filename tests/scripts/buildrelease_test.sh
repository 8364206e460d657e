#!/usr/bin/env bash
# scripts/build-release over stand-ins of the set-up, CMake and Ninja in a throwaway tree: with
# nothing to build it says nothing and builds nothing; otherwise it builds, on as many cores as
# CMAKE_BUILD_PARALLEL_LEVEL names.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/build-release" "$work/tree/scripts/"
printf '#!/usr/bin/env bash\n' >"$work/tree/scripts/setup"
printf '#!/usr/bin/env bash\necho "cmake $*" >>"%s/calls"\n[ "$1" != --build ] || echo "[1/1] Linking CXX executable korvalo"\n' \
  "$work" >"$work/bin/cmake"
printf '#!/usr/bin/env bash\ncat "%s/ninja-says"\n' "$work" >"$work/bin/ninja"
chmod +x "$work/tree/scripts/"* "$work/bin/"*

# expect OUTPUT and the build call (none: empty), with what ninja says of the work left
check() {
  local want_out=$1 want_build=$2 says=$3
  shift 3
  printf '%s\n' "$says" >"$work/ninja-says"
  rm -f "$work/calls"
  local out status=0
  out=$(env PATH="$work/bin:$PATH" "$@" bash "$work/tree/scripts/build-release" korvalo-load 2>&1) || status=$?
  local build
  build=$(grep '^cmake --build' "$work/calls")
  if [ "$status" != 0 ] || [ "$out" != "$want_out" ] || [ "$build" != "$want_build" ]; then
    printf 'ninja said "%s": expected\n%s\n%s\ngot status %s and\n%s\n%s\n' "$says" "$want_out" "$want_build" \
      "$status" "$out" "$build"
    failed=1
  fi
}

check "" "" "ninja: no work to do."
check "[1/1] Linking CXX executable korvalo" \
  "cmake --build build/release -j $(nproc) --target korvalo korvalo-notify korvalo-load" \
  "[1/2] Building CXX object CMakeFiles/korvalo.dir/window/main.cpp.o"
check "[1/1] Linking CXX executable korvalo" \
  "cmake --build build/release -j 2 --target korvalo korvalo-notify korvalo-load" \
  "[1/2] Building CXX object CMakeFiles/korvalo.dir/window/main.cpp.o" CMAKE_BUILD_PARALLEL_LEVEL=2
exit $failed
