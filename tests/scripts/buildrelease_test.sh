#!/usr/bin/env bash
# scripts/build-release over stand-ins of the set-up and CMake in a throwaway tree: with nothing to
# build it says nothing; otherwise it shows the build's lines, fails when the build fails, and
# builds on as many cores as CMAKE_BUILD_PARALLEL_LEVEL names.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/build-release" "$work/tree/scripts/"
printf '#!/usr/bin/env bash\n' >"$work/tree/scripts/setup"
# The build prints the file "says" and ends with the status in "status"; every call is logged.
cat >"$work/bin/cmake" <<STANDIN
#!/usr/bin/env bash
echo "cmake \$*" >>"$work/calls"
[ "\$1" = --build ] || exit 0
cat "$work/says"
exit "\$(cat "$work/status")"
STANDIN
chmod +x "$work/tree/scripts/"* "$work/bin/"*

# expect STATUS, OUTPUT and the build's call when the build says SAYS and ends with BUILD_STATUS,
# then the environment's changes
check() {
  local want_status=$1 want_out=$2 want_call=$3 says=$4 build_status=$5
  shift 5
  printf '%s\n' "$says" >"$work/says"
  echo "$build_status" >"$work/status"
  rm -f "$work/calls"
  local out status=0 call
  out=$(env PATH="$work/bin:$PATH" "$@" bash "$work/tree/scripts/build-release" korvalo-load 2>&1) || status=$?
  call=$(grep '^cmake --build' "$work/calls")
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ] || [ "$call" != "$want_call" ]; then
    printf 'the build said "%s": expected %s and\n%s\n%s\ngot %s and\n%s\n%s\n' "$says" "$want_status" \
      "$want_out" "$want_call" "$status" "$out" "$call"
    failed=1
  fi
}

call="cmake --build build/release -j $(nproc) --target korvalo korvalo-notify korvalo-load"
check 0 "" "$call" "[0/2] Re-checking globbed directories...
ninja: no work to do." 0
check 0 "[1/2] Building CXX object CMakeFiles/korvalo.dir/window/main.cpp.o
[2/2] Linking CXX executable korvalo" "$call" "[0/2] Re-checking globbed directories...
[1/2] Building CXX object CMakeFiles/korvalo.dir/window/main.cpp.o
[2/2] Linking CXX executable korvalo" 0
check 1 "FAILED: CMakeFiles/korvalo.dir/window/main.cpp.o" "$call" \
  "FAILED: CMakeFiles/korvalo.dir/window/main.cpp.o" 1
check 0 "" "cmake --build build/release -j 2 --target korvalo korvalo-notify korvalo-load" \
  "ninja: no work to do." 0 CMAKE_BUILD_PARALLEL_LEVEL=2
exit $failed
