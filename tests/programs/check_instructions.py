#!/usr/bin/env python3
"""Instruction-set check of a build of the library (DLL or .so).

Every byte of code is attributed, through the linker's map, to the object it
came from. Code of the tier-4 objects may use MMX and SSE but no SSE2; code of
the tier-5 objects may use SSE2; everything else -- the frame, the entry
functions, tier 0, the stubs and whatever the toolchain linked in -- can run
on processor classes 0 to 3 (486, Pentium, Pentium MMX, P6 without SSE) and
must keep to the i486 instructions: no CMOV, FCMOV, FCOMI/FUCOMI, no MMX,
no SSE, nothing else newer than the 486. (On x86-64 every processor has SSE2:
there the rules for classes 0 to 3 and tier 4 are not applied.)

Tier 5's wide objects alone may use AVX (VEX encodings, YMM registers):
nowhere else is there a VEX instruction. In the wide objects there is no FMA,
no EVEX encoding (AVX-512 registers, masks, the 14-bit estimates), every path
from a YMM instruction to a return, a tail jump or a call out of the wide
objects passes a VZEROUPPER, and no code outside them jumps or calls into
them directly: they are reached only through the kernel set that the load
chooses after CPUID and XGETBV.

The same disassembly shows the store-fence rule: on every path from a
non-temporal store to the return of an export's implementation there is an
SFENCE (helpers that return with streamed stores pending pass the duty on to
their callers).

usage: check_instructions.py OBJDUMP BINARY MAP TIER4_SOURCES TIER5_SOURCES WIDE_SOURCES [x86_64]
(the source lists are ';'-separated paths relative to the project root)
"""
import bisect
import re
import subprocess
import sys

PREFIXES = {"lock", "rep", "repz", "repe", "repnz", "repne", "data16", "data32", "addr16",
            "addr32", "bnd", "notrack", "cs", "ds", "es", "fs", "gs", "ss"}

# Newer than the 486 without touching MMX or SSE registers. (CPUID is used
# only after the ID flag shows that the processor has it; UD2 faults on any
# processor, which is all that is asked of it.)
POST_486 = re.compile(r"^(cmov\w+|fcmov\w+|fcomip?|fucomip?|rdtscp?|rdpmc|cmpxchg8b|cmpxchg16b|"
                      r"sysenter|sysexit|syscall|sysret|fxsave|fxrstor|emms|femms|sfence|lfence|"
                      r"mfence|prefetch\w*|movnti|clflush\w*|ldmxcsr|stmxcsr|nop[wl]|"
                      r"popcnt|lzcnt|tzcnt|movbe|crc32\w*|xsave\w*|xrstor\w*|rdrand|rdseed)$")

# What tier 4 may do on the XMM registers: SSE, no SSE2.
SSE1_XMM = set("""
addps addss andnps andps cmpps cmpss comiss cvtpi2ps cvtps2pi cvtsi2ss cvtsi2ssl cvtss2si
cvttps2pi cvttss2si divps divss maxps maxss minps minss movaps movhlps movhps movlhps movlps
movmskps movntps movss movups mulps mulss orps rcpps rcpss rsqrtps rsqrtss shufps sqrtps sqrtss
subps subss ucomiss unpckhps unpcklps xorps
""".split())
SSE1_COMPARE = re.compile(r"^cmp(eq|lt|le|unord|neq|nlt|nle|ord)(ps|ss)$")
# MMX instructions that came only with SSE2.
SSE2_ON_MMX = {"paddq", "psubq", "pmuludq", "movdq2q", "movq2dq"}
SSE2_OTHER = {"lfence", "mfence", "clflush", "movnti", "maskmovdqu", "pause"}

WIDE = 6  # the tier-5 wide objects, in the attribution below
# VEX-encoded instructions all begin with "v" (VERR and VERW are the 286's).
VEX = re.compile(r"^v(?!err$|erw$)\w+$")
FMA = re.compile(r"^v(fn?m(add|sub)\w*)$")
EVEX_ONLY = re.compile(r"^v(rcp14|rsqrt14|rcp28|rsqrt28|exp2)\w*$")


def vex_violation(mnemonic, operands):
    if "%ymm" in operands or "%zmm" in operands or VEX.match(mnemonic):
        return "AVX outside the wide objects"
    return None


def wide_violation(mnemonic, operands):
    if "%zmm" in operands or re.search(r"%k[0-7]\b", operands) or "{" in operands:
        return "EVEX (AVX-512) encoding"
    if FMA.match(mnemonic):
        return "fused multiply-add"
    if EVEX_ONLY.match(mnemonic):
        return "AVX-512 instruction"
    return None


NON_TEMPORAL = re.compile(r"^(movnt\w+|maskmovq|maskmovdqu)$")
EXPORT_IMPLEMENTATION = re.compile(r"zeb::tier[045]::zeb\w+\(")


CODE_SECTION = re.compile(r"^\.(text|init|fini|plt)\b")


def read_map(path, tier_sources):
    """(start, end, tier) for every input section of the map, sorted."""
    ranges = []
    pending = None
    in_memory_map = False
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("Linker script and memory map"):
            in_memory_map = True
            continue
        if not in_memory_map:
            continue
        m = re.match(r"^ (\.\S+)\s*$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^ (\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        name = m and (m.group(1) or pending)
        if name and CODE_SECTION.match(name):
            start, size = int(m.group(2), 16), int(m.group(3), 16)
            origin = m.group(4).strip()
            if size > 0 and start > 0:
                tier = 0
                for t, sources in tier_sources.items():
                    if any(origin.endswith("/" + s + ".o") or origin.endswith("/" + s + ".obj")
                           for s in sources):
                        tier = t
                ranges.append((start, start + size, tier, origin))
        pending = None
    ranges.sort()
    return ranges


def tier_of(ranges, starts, address):
    i = bisect.bisect_right(starts, address) - 1
    if i >= 0 and ranges[i][0] <= address < ranges[i][1]:
        return ranges[i][2], ranges[i][3]
    return 0, "(not in the map)"


def disassemble(objdump, binary):
    """Functions as (name, [(address, mnemonic, operands)])."""
    text = subprocess.run([objdump, "-d", "-C", "-w", "--no-show-raw-insn", binary],
                          check=True, capture_output=True, text=True).stdout
    functions = []
    for line in text.splitlines():
        m = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
        if m:
            functions.append((m.group(2), []))
            continue
        m = re.match(r"^\s*([0-9a-f]+):\t(.*)$", line)
        if not m or not functions:
            continue
        words = m.group(2).split("#")[0].split()
        while words and words[0] in PREFIXES:
            words = words[1:]
        if not words or words[0] == "(bad)":
            continue  # data in a code section (the DLL's constructor lists)
        functions[-1][1].append((int(m.group(1), 16), words[0], " ".join(words[1:])))
    return functions


def base_violation(mnemonic, operands):
    if VEX.match(mnemonic):
        return "AVX outside the wide objects"
    if "%mm" in operands or "%xmm" in operands or "%ymm" in operands:
        return "MMX/SSE register"
    if POST_486.match(mnemonic):
        return "newer than the 486"
    return None


def tier4_violation(mnemonic, operands):
    if "%ymm" in operands or VEX.match(mnemonic):
        return "AVX outside the wide objects"
    if mnemonic in SSE2_OTHER:
        return "SSE2"
    if "%xmm" in operands and mnemonic not in SSE1_XMM and not SSE1_COMPARE.match(mnemonic):
        return "SSE2 (or later) on XMM registers"
    if "%mm" in operands and mnemonic in SSE2_ON_MMX:
        return "SSE2 on MMX registers"
    return None


def branch_target(operands):
    m = re.match(r"^([0-9a-f]+) <", operands)
    return int(m.group(1), 16) if m else None


def fence_check(functions):
    """Names of the functions that can return with non-temporal stores not yet
    fenced, computed to a fixpoint over direct calls and tail jumps."""
    by_address = {}
    for name, code in functions:
        if code:
            by_address[code[0][0]] = name
    dirty = set()
    changed = True
    while changed:
        changed = False
        for name, code in functions:
            if name in dirty or not code:
                continue
            index = {address: i for i, (address, _, _) in enumerate(code)}
            pending = [False] * len(code)  # entered with unfenced stores
            work = []

            def mark(i):
                if 0 <= i < len(code) and not pending[i]:
                    pending[i] = True
                    work.append(i)

            exits_dirty = False
            # Seeds: the instruction after each non-temporal store and after
            # each call of a function that returns with stores pending.
            for i, (_, mnemonic, operands) in enumerate(code):
                if NON_TEMPORAL.match(mnemonic):
                    mark(i + 1)
                elif mnemonic.startswith("call"):
                    target = branch_target(operands)
                    if target is not None and by_address.get(target) in dirty:
                        mark(i + 1)
            while work and not exits_dirty:
                i = work.pop()
                _, mnemonic, operands = code[i]
                if mnemonic == "sfence":
                    continue
                if mnemonic.startswith("ret"):
                    exits_dirty = True
                    continue
                if mnemonic in ("ud2", "hlt"):
                    continue
                target = branch_target(operands)
                if mnemonic.startswith("jmp"):
                    if target is not None and target in index:
                        mark(index[target])
                    else:
                        exits_dirty = True  # a tail call or an indirect jump
                    continue
                if mnemonic.startswith("j") or mnemonic.startswith("loop"):
                    if target is not None and target in index:
                        mark(index[target])
                    elif target is not None:
                        exits_dirty = True
                mark(i + 1)
                if i + 1 == len(code):
                    exits_dirty = True  # falls off the end
            if exits_dirty:
                dirty.add(name)
                changed = True
    return dirty


def upper_state_check(functions, in_wide):
    """Places where a wide function can leave with the upper YMM halves dirty:
    a return, a tail jump or a call out of the wide objects on a path from a
    YMM instruction that passes no VZEROUPPER."""
    problems = []
    for name, code in functions:
        if not code or not in_wide(code[0][0]):
            continue
        index = {address: i for i, (address, _, _) in enumerate(code)}
        dirty = [False] * len(code)
        work = []

        def mark(i):
            if 0 <= i < len(code) and not dirty[i]:
                dirty[i] = True
                work.append(i)

        for i, (_, mnemonic, operands) in enumerate(code):
            if "%ymm" in operands and mnemonic != "vzeroupper":
                mark(i + 1)
        found = set()
        while work:
            i = work.pop()
            address, mnemonic, operands = code[i]
            if mnemonic in ("vzeroupper", "vzeroall"):
                continue
            if "%ymm" in operands:
                mark(i + 1)
                continue
            target = branch_target(operands)
            leaves = None
            if mnemonic.startswith("ret"):
                leaves = "return"
            elif mnemonic.startswith("jmp") and (target is None or target not in index):
                leaves = "tail jump"
            elif mnemonic.startswith("call") and (target is None or not in_wide(target)):
                leaves = "call"
            if leaves:
                if (leaves, address) not in found:
                    found.add((leaves, address))
                    problems.append(f"upper YMM halves not cleared before the {leaves} at {address:#x}\n    in {name}")
                if leaves != "call":
                    continue
            if mnemonic.startswith("jmp"):
                if target is not None and target in index:
                    mark(index[target])
                continue
            if (mnemonic.startswith("j") or mnemonic.startswith("loop")) and target in index:
                mark(index[target])
            mark(i + 1)
    return problems


def main():
    objdump, binary, map_path, tier4, tier5, wide = sys.argv[1:7]
    x86_64 = len(sys.argv) > 7 and sys.argv[7] == "x86_64"
    tier_sources = {4: [s for s in tier4.split(";") if s], 5: [s for s in tier5.split(";") if s],
                    WIDE: [s for s in wide.split(";") if s]}
    ranges = read_map(map_path, tier_sources)
    starts = [r[0] for r in ranges]
    functions = disassemble(objdump, binary)

    problems = []
    counts = {0: 0, 4: 0, 5: 0, WIDE: 0}
    non_temporal = 0
    vex = 0

    def in_wide(address):
        return tier_of(ranges, starts, address)[0] == WIDE

    for name, code in functions:
        for address, mnemonic, operands in code:
            tier, origin = tier_of(ranges, starts, address)
            counts[tier] += 1
            if NON_TEMPORAL.match(mnemonic):
                non_temporal += 1
            why = None
            if tier == WIDE:
                if VEX.match(mnemonic):
                    vex += 1
                why = wide_violation(mnemonic, operands)
            elif x86_64 or tier == 5:
                why = vex_violation(mnemonic, operands)
            elif tier == 0:
                why = base_violation(mnemonic, operands)
            elif tier == 4:
                why = tier4_violation(mnemonic, operands)
            if why is None and tier != WIDE and (mnemonic.startswith("call") or mnemonic.startswith("j")):
                target = branch_target(operands)
                if target is not None and in_wide(target):
                    why = "direct branch into the wide objects"
            if why:
                kind = {0: "for classes 0-3", WIDE: "of the wide objects"}.get(tier, f"of tier {tier}")
                problems.append(f"{why}: {address:#x} {mnemonic} {operands}\n    in {name}"
                                f"\n    from {origin} (code {kind})")
    problems += upper_state_check(functions, in_wide)

    dirty = fence_check(functions)
    unfenced = sorted(n for n in dirty if EXPORT_IMPLEMENTATION.search(n))
    for name in unfenced:
        problems.append(f"non-temporal stores not followed by sfence before the return of {name}")
    implementations = sum(1 for name, _ in functions if EXPORT_IMPLEMENTATION.search(name))

    print(f"{binary}: {counts[0]} instructions {'outside the tiers' if x86_64 else 'for classes 0-3'}, "
          f"{counts[4]} of tier 4, {counts[5]} of tier 5, {counts[WIDE]} of its wide objects "
          f"({vex} VEX); {non_temporal} non-temporal stores; {implementations} export implementations")
    if counts[4] == 0 or counts[5] == 0 or vex == 0 or non_temporal == 0 or implementations < 27:
        problems.append("the map or the disassembly was not understood (no SSE code, no AVX code, no "
                        "streaming stores or fewer than 27 implementations found)")
    for p in problems:
        print(p)
    if dirty - set(unfenced):
        print("helpers that leave the fence to their callers:", ", ".join(sorted(dirty - set(unfenced))))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
