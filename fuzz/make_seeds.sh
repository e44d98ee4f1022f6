#!/bin/sh
# Rebuilds fuzz/seeds/ from the fixture logs, the sample log cut into
# pieces and a few small generated logs. Each seed's first line is the
# command tail the fuzz target hands to the program.
set -e
cd "$(dirname "$0")/.."
out=fuzz/seeds
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seed() {  # seed NAME TAIL FILE
  { printf '%s\n' "$2"; cat "$3"; } > "$out/$1"
}
for log in tests/fixtures/*/*.log; do
  name=$(basename "$log" .log)
  seed "$name" "/NB /NP" "$log"
done
seed bbs_node "/BBS=BBS /NODE=1" tests/fixtures/calls/incoming_mail_session.log
seed nodes "/NB /NP --NODES --JSON=STATS" tests/fixtures/nodes/FD.LOG
split -l 200 -d -a 2 samples/fd/FD.LOG "$tmp/sample."
for piece in "$tmp"/sample.*; do
  seed "sample_${piece##*.}" "" "$piece"
done
for n in 1 2 3; do
  python3 bench/generate_log.py --seed "$n" --size 4K --out "$tmp/gen$n.log"
  seed "generated_$n" "/NP" "$tmp/gen$n.log"
done
