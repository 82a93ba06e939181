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

# Every Killer question (a file's top level: Music has five levels, the others six) has passed the
# second review: its text is listed in reviewed/<file>.txt. A new or changed Killer fails here
# until it has been reviewed (assets/questions/REVIEW.md).
unreviewed=$(python3 - "$root/assets/questions" <<'PY'
import glob, os, sys
folder = sys.argv[1]
for path in sorted(glob.glob(os.path.join(folder, "*.tsv"))):
    name = os.path.basename(path)[:-4]
    rows = [line.rstrip("\n").split("\t") for line in open(path, encoding="utf-8")]
    rows = [r for r in rows if r and r[0].isdigit() and len(r) >= 2]
    top = max(int(r[0]) for r in rows)
    listed = os.path.join(folder, "reviewed", name + ".txt")
    done = set()
    if os.path.exists(listed):
        done = {l.rstrip("\n") for l in open(listed, encoding="utf-8") if not l.startswith("#")}
    for r in rows:
        if int(r[0]) == top and r[1] not in done:
            print(f"{name}.tsv: not reviewed: {r[1]}")
PY
)
if [ -n "$unreviewed" ]; then
  echo "$unreviewed"
  echo "questions test: Killer questions without a second review"
  exit 1
fi
