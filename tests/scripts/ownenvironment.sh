#!/usr/bin/env bash
# Runs a test script without the developer's KORVALO_* variables, which would change what the
# scripts and programs under test read (real data in place of the demo, another language):
#
#   ownenvironment.sh SCRIPT [ARGS...]
for name in ${!KORVALO_@}; do
  unset "$name"
done
exec bash "$@"
