#!/usr/bin/env bash
# scripts/run as a user starts it, over a copy of the script in a throwaway tree whose build and
# program are stand-ins (the program judges its options as the real one does, then prints what it
# was given): the program's answer or its one-line error comes alone, with its status, before any
# demo data is set up or mentioned; a relative file name is the caller's.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/tools" "$tree/build/release" "$work/elsewhere"
cp "$source_dir/scripts/run" "$tree/scripts/run"
# A build with nothing to build says nothing.
printf '#!/usr/bin/env bash\n' >"$tree/scripts/build-release"
printf 'import os, sys\nos.makedirs(sys.argv[1], exist_ok=True)\nopen(os.path.join(sys.argv[1], "env.sh"), "w").close()\n' \
  >"$tree/tools/demo-data"
cat >"$tree/build/release/korvalo" <<'PROGRAM'
#!/usr/bin/env bash
answer=
for a in "$@"; do
  case $a in
    -h | --help | -v | --version) answer=1 ;;
    --add-contacts | --add-contacts=* | -add-contacts | /* | file:*) ;;
    *)
      echo "korvalo: unknown option: $a" >&2
      exit 2
      ;;
  esac
done
if [ -z "$answer" ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "korvalo: no display" >&2
  exit 1
fi
for a in "$@"; do echo "given: $a"; done
PROGRAM
chmod +x "$tree/scripts/build-release" "$tree/build/release/korvalo"

# expect STATUS OUTPUT, then the environment's changes and the arguments, run from $work/elsewhere;
# with "check given" only the program's lines of the output count, else the whole output, the
# error output after the standard output
check() {
  local lines=all
  [ "$1" != given ] || { lines=given; shift; }
  local want_status=$1 want_out=$2 got_status=0
  shift 2
  (cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KORVALO_RUN_CHECK "$@") \
    >"$work/out" 2>"$work/err" || got_status=$?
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

run=../tree/scripts/run
for option in --help -h --version -v; do
  check 0 "given: $option" bash "$run" "$option"
done
check 1 "korvalo: no display" bash "$run"
# A mistake is the program's to name, display or none, and its line comes alone: no demo data.
check 2 "korvalo: unknown option: -hv" bash "$run" -hv
check 2 "korvalo: unknown option: --vesion" QT_QPA_PLATFORM=offscreen DISPLAY=:0 bash "$run" --vesion
[ ! -e "$tree/build/demo" ] || { echo "the demo data was written for a wrong command line"; failed=1; }
# An X display that does not answer: the program is started as it is, to say so.
check 0 "given: --add-contacts
given: /tmp/a.vcf" DISPLAY=:7391 bash "$run" --add-contacts /tmp/a.vcf
[ ! -e "$tree/build/demo" ] || { echo "the demo data was written for a display that does not answer"; failed=1; }
# A display: the demo data is written and the program started on it.
on_display=(QT_QPA_PLATFORM=offscreen DISPLAY=:0)
check given 0 "given: --add-contacts
given: $work/elsewhere/new kişiler.vcf" "${on_display[@]}" bash "$run" --add-contacts "new kişiler.vcf"
check given 0 "given: --add-contacts=$work/elsewhere/sub/new.vcf" "${on_display[@]}" bash "$run" --add-contacts=sub/new.vcf
check given 0 "given: --add-contacts
given: /tmp/a.vcf
given: -add-contacts
given: file:///tmp/b.vcf" "${on_display[@]}" bash "$run" --add-contacts /tmp/a.vcf -add-contacts file:///tmp/b.vcf
[ -f "$tree/build/demo/data/env.sh" ] || { echo "the demo data was not written"; failed=1; }
exit $failed
