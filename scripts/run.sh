#!/usr/bin/env bash
# The main job: sets up, builds everything (the demo database and the demo
# plans included), writes the sample table, indexes it, checks it and looks a
# key up with svdb, checks the demo database and runs one of its programs,
# points a profile at the demo database and plan, and starts the integrator.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build
db="$root/build/sample-db"
rm -rf "$db"
mkdir -p "$db"
"$root/build/tools/svdb/sovir_sample_table" "$db"
"$root/build/bin/svdb" index "$db" FIRM
"$root/build/bin/svdb" check "$db"
"$root/build/bin/svdb" find "$db" FIRM 77

# The demo plant's database (built with the project into build/demo-db):
# check it, and compute the cutting regimes of rough turning Ø50 x 100 mm in
# steel 45 with a Т15К6 cutter, as the workstation's interpreter does.
demo="$root/build/demo-db"
"$root/build/bin/svdb" check "$demo"
"$root/build/bin/svdb" eval "$demo" 300000102 --set 94=50 --set 93=100 --set 5007=2 \
  --set 5106=1 --set 5108=650 --set 5301=1 --set 5305=60 --set 5302=45

# The desktop programs: a profile "Демо" on the demo database and the demo
# shaft's plan, in the profile store named by SOVIR_REGISTRY (a store of
# the build's own unless the user has set one), then the integrator.
export SOVIR_REGISTRY="${SOVIR_REGISTRY:-$root/build/demo-registry.ini}"
"$root/build/bin/svdb" profile use "Демо" --db "$demo" \
  --plan "$root/build/demo-plans/DMZ711141001"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  shots="$root/build/screenshots"
  mkdir -p "$shots"
  QT_QPA_PLATFORM=offscreen "$root/build/bin/svint" --screenshot "$shots/svint.png"
  QT_QPA_PLATFORM=offscreen "$root/build/bin/svpw" --screenshot "$shots/svpw.png" \
    "$root/build/demo-plans/" DMZ711141001
  # The documents the demo plant enables for the shaft, printed from the
  # profile's plan as svprn's preview would show them.
  docs="$root/build/documents"
  mkdir -p "$docs"
  "$root/build/bin/svprn" --pdf "$docs/DMZ711141001.pdf"
  cat <<EOF

No display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the integrator
was not started. The windows were drawn off screen instead:
  $shots/svint.png   the integrator on the profile "Демо"
  $shots/svpw.png    the workstation's main editor on the demo shaft
  $docs/DMZ711141001.pdf   the shaft's route card and route-operation card
To run the programs, start this script from a desktop session, or with a
virtual display:  xvfb-run -a scripts/run.sh   (package xvfb), or later just
  SOVIR_REGISTRY=$SOVIR_REGISTRY $root/build/bin/svint
EOF
  exit 0
fi
exec "$root/build/bin/svint"
