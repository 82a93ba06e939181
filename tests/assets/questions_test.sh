#!/usr/bin/env bash
# The shipped question set builds and passes every content rule, with at least 30 questions in
# every group the game asks from.
set -euo pipefail
build=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$build/bin/questiondb" build "$root"/assets/questions/*.tsv -o "$out/DataFile" --seed 1
"$build/bin/questiondb" check "$out/DataFile" --min-questions 30
