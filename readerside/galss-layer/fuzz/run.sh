#!/bin/sh
# Builds the layer's two fuzzers with clang's libFuzzer (outside the CMake build) and runs each:
# the message framing (both sides) and the galss.ini reader.
#   readerside/galss-layer/fuzz/run.sh [seconds each]    (default 180)
# New finds are merged back into the kept corpora only when they add coverage.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$here/..
out=${FUZZ_OUT:-$here/../../../build/fuzz}
seconds=${1:-180}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I$src/include -I$src/common"
run() { # name, max_len, sources...
  name=$1 len=$2
  shift 2
  mkdir -p "$out/galss-$name-work" "$here/corpus-$name"
  # shellcheck disable=SC2086
  clang++ $flags "$@" -o "$out/galss-$name-fuzzer"
  "$out/galss-$name-fuzzer" -max_total_time="$seconds" -max_len="$len" -print_final_stats=1 \
    "$out/galss-$name-work" "$here/corpus-$name"
  "$out/galss-$name-fuzzer" -merge=1 "$here/corpus-$name" "$out/galss-$name-work" >/dev/null 2>&1
  echo "corpus-$name: $(ls "$here/corpus-$name" | wc -l) files"
}
run framing 9000 "$here/FramingFuzz.cpp" "$src/galcl/ChannelFraming.cpp" "$src/common/Framing.cpp" "$src/common/LayerCommon.cpp"
run settings 4096 "$here/SettingsFuzz.cpp" "$src/galin/ProfileSettings.cpp"
