#!/usr/bin/env bash
# The main job: sets up, builds everything, writes the sample table, indexes
# it, checks it and looks a key up with svdb.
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
