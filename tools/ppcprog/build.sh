#!/usr/bin/env bash
# Builds a freestanding C program for the Gekko into a Linux ELF (runnable with
# qemu-ppc), a DOL and a symbols file:
#
#   tools/ppcprog/build.sh SRC.c OUTDIR [extra compiler flags...]
#     -> OUTDIR/NAME.elf  OUTDIR/NAME.dol  OUTDIR/NAME.symbols.txt
#
# Environment: KW_ELF2DOL (the kw-elf2dol program; default: kw-elf2dol on PATH),
# PPC_CC (default powerpc-linux-gnu-gcc), PPC_OPT (default -O2).
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 SRC.c OUTDIR [compiler flags...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
src=$1 out=$2
shift 2
cc=${PPC_CC:-powerpc-linux-gnu-gcc}
elf2dol=${KW_ELF2DOL:-kw-elf2dol}
name=$(basename "$src")
name=${name%.*}
mkdir -p "$out"

"$cc" -mcpu=750 -mbig-endian -mhard-float -fno-pic -fno-PIC -mno-relative-jumptables \
  ${PPC_OPT:--O2} -ffreestanding -fno-builtin -fno-tree-loop-distribute-patterns \
  -fno-asynchronous-unwind-tables -fno-stack-protector -I"$here" \
  -nostdlib -static -Wl,--build-id=none -Wl,-T,"$here/link.ld" \
  "$@" -o "$out/$name.elf" "$here/crt0.S" "$src" -lgcc

"$elf2dol" "$out/$name.elf" "$out/$name.dol" "$out/$name.symbols.txt"
