#!/usr/bin/env bash
# The main job: sets up, builds everything (the demo database included),
# writes the sample table, indexes it, checks it and looks a key up with
# svdb, then checks the demo database and runs one of its programs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build
db="$root/build/sample-db"
rm -rf "$db"
mkdir -p "$db"
"$root/build/tools/svdb/sovir_sample_table" "$db"
"$root/build/tools/svdb/svdb" index "$db" FIRM
"$root/build/tools/svdb/svdb" check "$db"
"$root/build/tools/svdb/svdb" find "$db" FIRM 77

# The demo plant's database (built with the project into build/demo-db):
# check it, and compute the cutting regimes of rough turning Ø50 x 100 mm in
# steel 45 with a Т15К6 cutter, as the workstation's interpreter does.
demo="$root/build/demo-db"
"$root/build/tools/svdb/svdb" check "$demo"
"$root/build/tools/svdb/svdb" eval "$demo" 300000102 --set 94=50 --set 93=100 --set 5007=2 \
  --set 5106=1 --set 5108=650 --set 5301=1 --set 5305=60 --set 5302=45
