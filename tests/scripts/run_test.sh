#!/usr/bin/env bash
# scripts/run as a user starts it, over a copy of the script in a throwaway tree whose build and
# program are stand-ins (the program prints what it was given): --help and --version reach the
# program without a display and print only its answer; a relative file name is the caller's.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/tools" "$tree/build/release" "$work/elsewhere"
cp "$source_dir/scripts/run" "$tree/scripts/run"
printf '#!/usr/bin/env bash\necho "building the release"\n' >"$tree/scripts/build-release"
printf 'import os, sys\nos.makedirs(sys.argv[1], exist_ok=True)\nopen(os.path.join(sys.argv[1], "env.sh"), "w").close()\n' \
  >"$tree/tools/demo-data"
printf '#!/usr/bin/env bash\nfor a in "$@"; do echo "given: $a"; done\n' >"$tree/build/release/korvalo"
chmod +x "$tree/scripts/build-release" "$tree/build/release/korvalo"

# expect STATUS OUTPUT, then the environment's changes and the arguments, run from $work/elsewhere;
# with "check given" only the program's lines of the output count, else the whole output
check() {
  local lines=all
  [ "$1" != given ] || { lines=given; shift; }
  local want_status=$1 want_out=$2 got_status=0
  shift 2
  (cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u KORVALO_RUN_CHECK "$@") >"$work/out" 2>"$work/err" ||
    got_status=$?
  [ "$lines" = all ] || { grep '^given: ' "$work/out" >"$work/given"; mv "$work/given" "$work/out"; }
  if [ "$got_status" != "$want_status" ] || [ "$(cat "$work/out")" != "$want_out" ]; then
    echo "expected $want_status and:" && printf '%s\n' "$want_out"
    echo "got $got_status and:" && cat "$work/out" && echo "error output:" && cat "$work/err"
    failed=1
  fi
}

run=../tree/scripts/run
for option in --help -h --version -v; do
  check 0 "given: $option" bash "$run" "$option"
done
check 1 "" bash "$run"
check given 0 "given: --add-contacts
given: $work/elsewhere/new kişiler.vcf" DISPLAY=:0 bash "$run" --add-contacts "new kişiler.vcf"
check given 0 "given: --add-contacts=$work/elsewhere/sub/new.vcf" DISPLAY=:0 bash "$run" --add-contacts=sub/new.vcf
check given 0 "given: --add-contacts
given: /tmp/a.vcf
given: -add-contacts
given: file:///tmp/b.vcf" DISPLAY=:0 bash "$run" --add-contacts /tmp/a.vcf -add-contacts file:///tmp/b.vcf
exit $failed
