#!/bin/sh
# Builds the image parser fuzzer with clang's libFuzzer (outside the CMake build) and runs it.
#   readerside/firmware/fuzz/run.sh [seconds]    (default 180)
# New finds are merged back into the kept corpus only when they add coverage.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$here/..
out=${FUZZ_OUT:-$here/../../../build/fuzz}
mkdir -p "$out/image-work"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$src/.." \
  "$here/ImageFuzz.cpp" "$src/src/Image.cpp" "$src/src/Sha256.cpp" -o "$out/image-fuzzer"
"$out/image-fuzzer" -max_total_time="${1:-180}" -max_len=8192 -print_final_stats=1 \
  "$out/image-work" "$here/corpus"
"$out/image-fuzzer" -merge=1 "$here/corpus" "$out/image-work" >/dev/null 2>&1
echo "corpus: $(ls "$here/corpus" | wc -l) files"
