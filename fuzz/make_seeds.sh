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
# States: an incremental run over the first half of a log, its state edited
# (two bytes of a position, a length, the bytes), and a run over the whole.
state_seed() {  # state_seed NAME TAIL FILE EDITS (printf format)
  { printf '@STATE%s\n' "$2"; cat "$3"; printf '\n@@EDITS\n'; printf "$4"; } > "$out/state_$1"
}
state_seed plain " /NB /NP" tests/fixtures/calls/incoming_mail_session.log ''
state_seed nodes " /NB /NP --NODES --JSON=STATS" tests/fixtures/nodes/FD.LOG ''
state_seed line_counter " /NB /NP" tests/fixtures/calls/password_errors.log '\017\251\004\377\377\377\177'
state_seed figures " /NB /NP --NODES" tests/fixtures/nodes/FD.LOG '\020\100\010\377\377\377\377\377\377\377\177'
state_seed sample " /NP" "$tmp/gen1.log" '\000\100\010\000\000\000\000\000\000\001\000'
