#!/bin/sh
# Builds the frame parser fuzzer with clang's libFuzzer (outside the CMake build) and runs it.
#   readerside/protocol/fuzz/run.sh [seconds]    (default 180)
# New finds are merged back into the kept corpus only when they add coverage.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$here/..
out=${FUZZ_OUT:-$here/../../../build/fuzz}
mkdir -p "$out/frame-work"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$src/.." \
  "$here/FrameParserFuzz.cpp" "$src"/src/*.cpp -o "$out/frame-fuzzer"
"$out/frame-fuzzer" -max_total_time="${1:-180}" -max_len=4200 -print_final_stats=1 \
  "$out/frame-work" "$here/corpus"
"$out/frame-fuzzer" -merge=1 "$here/corpus" "$out/frame-work" >/dev/null 2>&1
echo "corpus: $(ls "$here/corpus" | wc -l) files"
