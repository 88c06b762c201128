#!/usr/bin/env bash
# Makes the README's pictures again: runs the browser tests that take them
# (report's index and a month, serve's / in light and dark, into the build
# folder's screenshots/) and copies them into docs/.
#
#   tools/update-screenshots.sh [BUILD_DIR]    BUILD_DIR: build/test by default, built already
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
shots=$build/screenshots
rm -rf "$shots"
ctest --test-dir "$build" --output-on-failure \
  -R '^(KxtoolReportBrowser\.EveryPageFits|KxtoolServeBrowser\.EveryViewFits)'

# Each picture the tests took, and its name in docs/.
pictures=(report-index.png:report.png report-month.png:report-month.png
          serve-light.png:serve.png serve-dark.png:serve-dark.png)
for pair in "${pictures[@]}"; do
  taken=$shots/${pair%%:*}
  if [[ ! -s $taken ]]; then
    echo "update-screenshots: the tests took no $taken (is chromium installed?)" >&2
    exit 1
  fi
  cp "$taken" "$root/docs/${pair#*:}"
  echo "docs/${pair#*:} from $taken"
done
