#!/usr/bin/env bash
# The name check of scripts/refused-tests: a test that skips as root must be named Refused..., of
# whatever kind the test is and however its name is wrapped; a helper outside a test is no test.
set -uo pipefail
script="$(dirname "$0")/../../scripts/refused-tests"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect CAUGHT|PASSES, then the file's text
check() {
  local expect=$1 text=$2
  rm -rf "$work/t" && mkdir "$work/t" && printf '%s\n' "$text" >"$work/t/a_test.cpp"
  if bash "$script" --names "$work/t" >"$work/out" 2>&1; then got=PASSES; else got=CAUGHT; fi
  if [ "$got" != "$expect" ]; then
    echo "expected $expect, got $got for:" && printf '%s\n' "$text" && cat "$work/out"
    failed=1
  fi
}

root='    if (Fixtures::runningAsRoot())'
check CAUGHT "TEST(Suite, Reads)
{
$root
}"
check CAUGHT "TEST_F(Suite, Reads)
{
$root
}"
check CAUGHT "TEST_P(Suite, Reads)
{
$root
}"
check CAUGHT "TYPED_TEST(Suite, Reads)
{
$root
}"
check CAUGHT "TYPED_TEST_P(Suite, Reads)
{
$root
}"
check CAUGHT "TEST_P(SuiteWithALongName,
       ReadsAFileThatIsUnreadable)
{
$root
}"
check PASSES "TEST_P(Suite, RefusedRead)
{
$root
}"
check PASSES "TEST_P(SuiteWithALongName,
       RefusedReadOfAFileThatIsUnreadable)
{
$root
}"
check PASSES "TEST(Suite, Reads)
{
}

bool helper()
{
$root
}"
exit $failed
