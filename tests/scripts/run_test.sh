#!/usr/bin/env bash
# scripts/run as a user starts it, over a copy of the script in a throwaway tree whose build, program
# and start check are stand-ins (the program judges its options and its display as the real one
# does, then prints what it was given; the start check asks it the same without starting): the
# program's answer or its error lines come alone, with its status, before any demo data is set up
# or mentioned; the demo is written and announced only for a program that starts, and only where
# there is no real data; a relative file name is the caller's.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

tree=$work/tree
check_tool=$tree/build/release/tools/korvalo-startcheck/korvalo-startcheck
mkdir -p "$tree/scripts" "$tree/tools" "$(dirname "$check_tool")" "$work/elsewhere" "$work/bin" "$work/home"
cp "$source_dir/scripts/run" "$tree/scripts/run"
# A build with nothing to build says nothing.
printf '#!/usr/bin/env bash\n' >"$tree/scripts/build-release"
printf 'import os, sys\nos.makedirs(sys.argv[1], exist_ok=True)\nopen(os.path.join(sys.argv[1], "env.sh"), "w").close()\nprint("demo written")\n' \
  >"$tree/tools/demo-data"
# The account's home folder, where the script looks for real data, is the test's own.
printf '#!/usr/bin/env bash\necho "user:x:%s:%s::%s:/bin/bash"\n' "$(id -u)" "$(id -g)" "$work/home" >"$work/bin/getent"
# In the stand-ins' world the X display :0 and the Wayland display wayland-ok answer, and the
# platform offscreen needs none. With STANDIN_CHECK_ONLY the program only says, by its status,
# whether it would start: 0 when it would, 1 when it would end at once.
cat >"$tree/build/release/korvalo" <<'PROGRAM'
#!/usr/bin/env bash
ends() {
  local status=$1
  shift
  [ -n "${STANDIN_CHECK_ONLY:-}" ] && exit 1
  [ "$status" -eq 0 ] && printf '%s\n' "$@" || printf '%s\n' "$@" >&2
  exit "$status"
}
answer=
platform=${QT_QPA_PLATFORM:-}
display=${DISPLAY:-}
value=
for a in "$@"; do
  if [ -n "$value" ]; then
    [ "$value" = platform ] && platform=$a || display=$a
    value=
    continue
  fi
  case $a in
    -h | --help | -v | --version) answer=$a ;;
    -platform | -display) value=${a#-} ;;
    --add-contacts | --add-contacts=* | -add-contacts | /* | file:*) ;;
    *) ends 2 "korvalo: unknown option: $a" "For the options: korvalo --help" ;;
  esac
done
[ -z "$answer" ] || ends 0 "given: $answer"
if [ "$platform" != offscreen ] && [ "$display" != :0 ] && [ "${WAYLAND_DISPLAY:-}" != wayland-ok ]; then
  [ -n "$display$platform${WAYLAND_DISPLAY:-}" ] || ends 1 "korvalo: no display"
  ends 1 "korvalo: can't open a window: ${display:-no X display}; ${WAYLAND_DISPLAY:-no Wayland display}"
fi
[ -z "${STANDIN_CHECK_ONLY:-}" ] || exit 0
[ -z "${KORVALO_ABDIR+set}" ] || echo "real data: $KORVALO_ABDIR"
for a in "$@"; do echo "given: $a"; done
PROGRAM
printf '#!/usr/bin/env bash\nSTANDIN_CHECK_ONLY=1 exec "%s" "$@"\n' "$tree/build/release/korvalo" >"$check_tool"
chmod +x "$tree/scripts/build-release" "$tree/build/release/korvalo" "$check_tool" "$work/bin/getent"

# [given] STATUS OUTPUT, then the environment's changes and the arguments, run from $work/elsewhere
# with no display and no KORVALO_* data variable; with "given" only the program's lines of the
# output count, else the whole output, the error output after the standard output
check() {
  local lines=all
  [ "$1" != given ] || { lines=given; shift; }
  local want_status=$1 want_out=$2 got_status=0
  shift 2
  (cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KORVALO_RUN_CHECK \
    PATH="$work/bin:$PATH" "$@") >"$work/out" 2>"$work/err" || got_status=$?
  if [ "$lines" = all ]; then
    cat "$work/err" >>"$work/out"
  else
    grep '^given: ' "$work/out" >"$work/given"
    mv "$work/given" "$work/out"
  fi
  if [ "$got_status" != "$want_status" ] || [ "$(cat "$work/out")" != "$want_out" ]; then
    echo "expected $want_status and:" && printf '%s\n' "$want_out"
    echo "got $got_status and:" && cat "$work/out" && echo "error output:" && cat "$work/err"
    failed=1
  fi
}
no_demo() {
  [ ! -e "$tree/build/demo" ] || { echo "the demo data was written $1"; failed=1; }
}

run=../tree/scripts/run
unknown="For the options: korvalo --help"
for option in --help -h --version -v; do
  check 0 "given: $option" bash "$run" "$option"
done
check 1 "korvalo: no display" bash "$run"
no_demo "without a display"
# A mistake is the program's to name, whatever the display or the platform, and its lines come alone.
check 2 "korvalo: unknown option: -hv
$unknown" bash "$run" -hv
check 2 "korvalo: unknown option: --vesion
$unknown" QT_QPA_PLATFORM=offscreen DISPLAY=:0 bash "$run" --vesion
check 2 "korvalo: unknown option: --vesion
$unknown" WAYLAND_DISPLAY=wayland-ok bash "$run" --vesion
check 2 "korvalo: unknown option: --bogus
$unknown" bash "$run" -platform offscreen --bogus
no_demo "for a wrong command line"
# A display that does not answer, named in the environment or on the command line: the program is
# started as it is, to say so alone.
check 1 "korvalo: can't open a window: :7391; no Wayland display" DISPLAY=:7391 bash "$run" --add-contacts /tmp/a.vcf
check 1 "korvalo: can't open a window: no X display; wayland-0" WAYLAND_DISPLAY=wayland-0 bash "$run"
check 1 "korvalo: can't open a window: :7391; no Wayland display" bash "$run" -platform xcb -display :7391
check 1 "korvalo: can't open a window: :7391; no Wayland display" DISPLAY=:0 bash "$run" -display :7391
no_demo "for a display that does not answer"

# Real data, named by a variable or found in the home folder: no demo.
check 0 "real data: /nonexistent
given: -platform
given: offscreen" KORVALO_ABDIR=/nonexistent bash "$run" -platform offscreen
mkdir -p "$work/home/Library/Application Support/AddressBook"
check 0 "given: -platform
given: offscreen" bash "$run" -platform offscreen
rmdir "$work/home/Library/Application Support/AddressBook"
no_demo "beside real data"

# A display: the demo data is written and announced, then the program starts on it.
demo="demo written
Korvalo on the demo data in build/demo/data (the encrypted phone backup's password: demo1234)."
check 0 "$demo
given: -platform
given: offscreen" bash "$run" -platform offscreen
check 0 "${demo#*$'\n'}
given: --add-contacts
given: /tmp/a.vcf" WAYLAND_DISPLAY=wayland-ok bash "$run" --add-contacts /tmp/a.vcf
on_display=(DISPLAY=:0)
check given 0 "given: --add-contacts
given: $work/elsewhere/new kişiler.vcf" "${on_display[@]}" bash "$run" --add-contacts "new kişiler.vcf"
check given 0 "given: --add-contacts=$work/elsewhere/sub/new.vcf" "${on_display[@]}" bash "$run" --add-contacts=sub/new.vcf
check given 0 "given: --add-contacts
given: /tmp/a.vcf
given: -add-contacts
given: file:///tmp/b.vcf" "${on_display[@]}" bash "$run" --add-contacts /tmp/a.vcf -add-contacts file:///tmp/b.vcf
[ -f "$tree/build/demo/data/env.sh" ] || { echo "the demo data was not written"; failed=1; }
exit $failed
