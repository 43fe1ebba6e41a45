#!/bin/sh
# Whole-process assembler speed on one generated file of 100,000 lines:
# evo asm against nasm -f bin (BITS 32) and GNU as --32 (Intel syntax), the
# same instructions written in each one's syntax. Prints lines/s and ratios.
#   bench/asm_compare.sh PATH/TO/evo [LINES]
set -e
evo=${1:?usage: asm_compare.sh PATH/TO/evo [LINES]}
lines=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$lines" <<'PY'
import random, sys
work, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
regs = ["eax", "ecx", "edx", "ebx", "esi", "edi", "ebp"]
def hexe(v):   # engine syntax: bare hex, leading 0 before a letter
    s = "%X" % v
    return "0" + s if s[0] in "ABCDEF" else s
def num(v, style):
    if v < 0:
        return "-" + num(-v, style)
    return hexe(v) if style == "evo" else "0x%X" % v
def mem(style, size=None):
    base, disp = rng.choice(regs + ["esp"]), rng.choice([0, 4, 8, 0x10, 0x7C, 0x100, 0x1234])
    sign = rng.choice([1, 1, -1])
    text = base
    if rng.random() < 0.3:
        text += "+%s*%d" % (rng.choice(regs), rng.choice([1, 2, 4, 8]))
    if disp:
        text += ("+" if sign > 0 else "-") + num(disp, style)
    if size is None:
        return "[%s]" % text
    if style == "nasm":
        return "%s [%s]" % (size, text)
    return "%s PTR [%s]" % (size.upper() if style == "evo" else size, text)
def line(style, pc):
    k = rng.randrange(16)
    r1, r2 = rng.choice(regs), rng.choice(regs)
    imm = rng.choice([0, 1, 4, 0x10, 0x7F, 0x80, 0xFF, 0x1000, 0x12345678, -1, -8])
    if k == 0: return "mov %s,%s" % (r1, r2)
    if k == 1: return "mov %s,%s" % (r1, mem(style))
    if k == 2: return "mov %s,%s" % (mem(style), r1)
    if k == 3: return "%s %s,%s" % (rng.choice(["add", "sub", "and", "or", "xor", "cmp"]), r1, num(imm, style))
    if k == 4: return "push %s" % r1
    if k == 5: return "pop %s" % r1
    if k == 6: return "lea %s,%s" % (r1, mem(style))
    if k == 7: return "test %s,%s" % (r1, r2)
    if k == 8: return "%s %s" % (rng.choice(["inc", "dec", "neg", "not"]), r1)
    if k == 9: return "movzx %s,%s" % (r1, mem(style, "byte"))
    if k == 10: return "imul %s,%s,%s" % (r1, r2, num(rng.choice([3, 12, 0x100]), style))
    if k == 11: return "%s %s,%s" % (rng.choice(["shl", "shr", "sar"]), r1, num(rng.randrange(1, 31), style))
    if k == 12: return "push %s" % num(imm & 0xFFFFFFFF if imm > 0 else imm, style)
    if k == 13: return "mov %s,%s" % (mem(style, "dword"), num(abs(imm), style))
    if k == 14: return "%s %s" % (rng.choice(["jmp", "je", "jne", "call"]), num(0x401000 + rng.randrange(0, 0x80000), style))
    return "ret"
state = rng.getstate()
for style, name, head in (("evo", "evo.asm", ""), ("nasm", "nasm.asm", "BITS 32\norg 0x401000\n"),
                          ("gas", "gas.s", ".intel_syntax noprefix\n")):
    rng.setstate(state)
    with open("%s/%s" % (work, name), "w") as f:
        f.write(head)
        for i in range(count):
            text = line(style, 0)
            f.write((text.upper() if style == "evo" else text) + "\n")
PY

# Best of three wall-clock runs, in seconds.
best() {
    b=""
    for i in 1 2 3; do
        s=$(date +%s.%N)
        "$@" >/dev/null 2>"$work/err" || { cat "$work/err" | head -5 >&2; echo "failed: $*" >&2; exit 1; }
        e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc -l)
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
    done
    echo "$b"
}
t_evo=$(best "$evo" asm --at 401000 --raw "$work/evo.bin" "$work/evo.asm")
t_as=$(best as --32 -o "$work/gas.o" "$work/gas.s")
t_nasm1=$(best nasm -f bin -O1 -o "$work/nasm1.bin" "$work/nasm.asm")
t_nasm=$(best nasm -f bin -o "$work/nasm.bin" "$work/nasm.asm")
report() { printf "%-22s %8.3f s %12.0f lines/s   evo is %6.2fx\n" "$1" "$2" "$(echo "$lines / $2" | bc -l)" "$(echo "$2 / $t_evo" | bc -l)"; }
echo "$lines lines, best of 3 runs"
report "evo asm" "$t_evo"
report "GNU as --32" "$t_as"
report "nasm -O1" "$t_nasm1"
report "nasm (multi-pass)" "$t_nasm"
printf "code bytes: evo %s, nasm %s\n" "$(stat -c %s "$work/evo.bin")" "$(stat -c %s "$work/nasm.bin")"
