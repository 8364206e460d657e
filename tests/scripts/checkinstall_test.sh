#!/usr/bin/env bash
# scripts/check-install on a build (its own checks and status, 77 where the build has no program),
# and after it the build folder's install_manifest.txt, the list a user keeps to undo their own
# install, is byte for byte as it was before.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build=$1
manifest=$build/install_manifest.txt
work=$(mktemp -d)
[ ! -e "$manifest" ] || cp -p "$manifest" "$work/original"
restore() {
  if [ -e "$work/original" ]; then mv -f "$work/original" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT

printf '/usr/local/bin/korvalo\n/home/ayşe/my programs/share/applications/korvalo.desktop' >"$manifest"
cp "$manifest" "$work/users"
status=0
bash "$source_dir/scripts/check-install" --built "$build" || status=$?
if ! cmp -s "$manifest" "$work/users"; then
  echo "check-install did not keep the user's install_manifest.txt" >&2
  [ "$status" -ne 0 ] && [ "$status" -ne 77 ] || status=1
fi
exit $status
