#!/usr/bin/env bash
# The dashboard in a real browser (headless Chromium through chromedriver): an operator signs in,
# opens the fleet, a cabinet and the questions, and the pages show what the cabinets sent.
# Screenshots are kept in BUILD/testrun/gbfleet-dashboard/.
set -euo pipefail
build="$(cd "$1" && pwd)"
# Debian's own Python: python3-selenium is installed for it.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
if ! command -v chromedriver >/dev/null || ! "$py" -c "import selenium" 2>/dev/null; then
  echo "dashboard test: skipped: chromium-driver or python3-selenium is not installed"
  exit 0
fi
exec "$py" "$(dirname "$0")/dashboard_browser.py" "$build"
