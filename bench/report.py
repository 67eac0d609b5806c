#!/usr/bin/python3
"""Turns one zeb_bench JSON result into tables, plots and docs/performance.md.

    python3 bench/report.py results.json --markdown tables.md --plot fft.png \
        --ratio-plot fft_ratio.png [--run run.txt --load load.log --performance performance.md]
    python3 bench/report.py results.json --summary 1024,1048576

Times are the benchmark's ns_per_op counter (one operation on one block), the
median of the repetitions of the run. Ratios are HalvoZEB tier 5 divided by
a peer (above 1: the peer is faster). Every figure in the generated document
comes from the one result file it is given; nothing is carried over.
"""
import argparse
import collections
import json
import math
import re
import statistics

TIERS = ("tier0", "tier4", "tier5")
# Extra HalvoZEB rows that are neither a tier nor a peer.
VARIANTS = ("tier5_inbitrev", "tier5_sse2")
EXPORT_ORDER = ["zebsbSet", "zebcbSet", "zebcbZero", "zebsbCopy", "zebcbCopy", "zebsbAdd1", "zebsbSub1",
                "zebsbSub2", "zebsbMpy1", "zebsbMpy2", "zebcbMpy2", "zebcAdd", "zebcMpy", "zebcFft", "zebcbMag",
                "zebcWinHann", "zebsbLg1", "zebsbExp1", "zebsbThresh1", "zebwbThresh1", "zebsMax", "zebsMin",
                "zebsbFloatToInt", "zebsMalloc+zebFree", "zebcMalloc+zebFree", "zebGetLibVersion",
                "display_spectrum"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    samples = collections.defaultdict(list)  # (group, n, contender) -> [ns]
    order = []
    for b in data["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        m = re.match(r"^([^/]+)/([^/]+)(?:/(\d+))?", b["name"])
        if not m:
            continue
        group, contender, n = m.group(1), m.group(2), int(m.group(3) or 0)
        ns = b.get("ns_per_op")
        if ns is None:  # plain timing: one operation per iteration
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            ns = b["real_time"] * scale
        key = (group, n, contender)
        if key not in samples:
            order.append(key)
        samples[key].append(ns)
    # Random interleaving shuffles the file: exports in the order of the
    # exported interface, then the tiers, the variants and the peers by name.
    def group_rank(group):
        base = group.split("_")[0] if group.startswith("zebsbFloatToInt") else group
        return (EXPORT_ORDER.index(base) if base in EXPORT_ORDER else len(EXPORT_ORDER), group)

    def contender_rank(c):
        if c in TIERS:
            return (0, TIERS.index(c), c)
        if c in VARIANTS:
            return (1, 0, c)
        return (2, 0, c)

    rows = collections.OrderedDict()  # (group, n) -> contender -> median ns
    for key in sorted(order, key=lambda k: (group_rank(k[0]), k[1], contender_rank(k[2]))):
        group, n, contender = key
        rows.setdefault((group, n), collections.OrderedDict())[contender] = statistics.median(samples[key])
    return data.get("context", {}), rows, samples


def fmt(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} us"
    return f"{ns:.1f} ns"


def groups_of(rows):
    groups = collections.OrderedDict()
    for (group, n) in rows:
        groups.setdefault(group, []).append(n)
    return groups


def contenders_of(rows, group, sizes):
    out = []
    for n in sorted(sizes):
        for c in rows[(group, n)]:
            if c not in out:
                out.append(c)
    return out


def is_peer(c):
    return not c.startswith("tier")


def markdown(rows):
    out = []
    for group, sizes in groups_of(rows).items():
        contenders = contenders_of(rows, group, sizes)
        peers = [c for c in contenders if is_peer(c)]
        ratio_cols = [p for p in peers] if "tier5" in contenders else []
        out.append(f"### {group}\n")
        header = ["n"] + contenders + [f"tier5 / {p}" for p in ratio_cols]
        out.append("| " + " | ".join(header) + " |")
        out.append("|" + "---|" * len(header))
        for n in sorted(sizes):
            r = rows[(group, n)]
            cells = [str(n) if n else "-"] + [fmt(r[c]) if c in r else "" for c in contenders]
            for p in ratio_cols:
                cells.append(f"{r['tier5'] / r[p]:.2f}" if "tier5" in r and p in r else "")
            out.append("| " + " | ".join(cells) + " |")
        out.append("")
    return "\n".join(out)


def summary(rows, sizes):
    """One line per group and size: the tiers, each peer's ratio to tier 5."""
    out = ["| export | n | tier 0 | tier 4 | tier 5 | tier 5 / each peer |", "|---|---|---|---|---|---|"]
    for group, available in groups_of(rows).items():
        wanted = [n for n in sorted(available) if n in sizes] or sorted(available)[-1:]
        for n in wanted:
            r = rows[(group, n)]
            cells = [f"`{group}`", str(n) if n else "-"]
            cells += [fmt(r[t]) if t in r else "" for t in TIERS]
            ratios = [f"{p} {r['tier5'] / r[p]:.2f}" for p in r if is_peer(p) and "tier5" in r]
            cells.append(", ".join(ratios))
            out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def fft_series(rows):
    sizes = sorted(n for (g, n) in rows if g == "zebcFft" and n >= 2)
    return sizes, {n: rows[("zebcFft", n)] for n in sizes}


def plot_speed(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sizes, fft = fft_series(rows)
    series = collections.defaultdict(list)
    for n in sizes:
        for c, ns in fft[n].items():
            series[c].append((n, 5.0 * n * math.log2(n) / ns * 1e3))
    fig, ax = plt.subplots(figsize=(9, 5.5), dpi=110)
    styles = {"tier0": "o-", "tier4": "s-", "tier5": "^-", "tier5_inbitrev": "^:"}
    labels = {"fftw_measure": "FFTW3f (MEASURE)", "fftw_measure_nosimd": "FFTW3f (MEASURE | NO_SIMD)",
              "kissfft": "KissFFT", "tier5_inbitrev": "HalvoZEB tier 5, FFT_IN_BITREV (no permutation)"}
    for c in sorted(series, key=lambda c: (is_peer(c), c)):
        points = sorted(series[c])
        label = labels.get(c, ("HalvoZEB " + c.replace("tier", "tier ")) if c.startswith("tier") else c)
        ax.plot([p[0] for p in points], [p[1] for p in points], styles.get(c, ".--"), label=label)
    ax.set_xscale("log", base=2)
    ax.set_xlabel("n (complex points)")
    ax.set_ylabel("MFLOPS  (5 n log2 n / time)")
    ax.set_title("In-place forward complex FFT, single precision, one core")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path)


def plot_ratio(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sizes, fft = fft_series(rows)
    fig, ax = plt.subplots(figsize=(9, 5.5), dpi=110)
    labels = {"fftw_measure": "FFTW3f (MEASURE)", "fftw_measure_nosimd": "FFTW3f (MEASURE | NO_SIMD)",
              "kissfft": "KissFFT"}
    for peer, style in (("fftw_measure", "^-"), ("fftw_measure_nosimd", "s-"), ("kissfft", "o-")):
        points = [(n, fft[n]["tier5"] / fft[n][peer]) for n in sizes if "tier5" in fft[n] and peer in fft[n]]
        if points:
            ax.plot([p[0] for p in points], [p[1] for p in points], style, label="tier 5 / " + labels[peer])
    ax.axhline(1.0, color="gray", lw=0.8)
    lo = [n for n in sizes if 64 <= n <= 16384]
    hi = [n for n in sizes if 32768 <= n <= 1 << 22]
    if lo:
        ax.plot([lo[0], lo[-1]], [2.0, 2.0], "k--", lw=0.8, label="earlier goal against FFTW")
        ax.plot([lo[0], lo[-1]], [1.3, 1.3], "k:", lw=1.0, label="wide path's goal against FFTW")
    if hi:
        ax.plot([hi[0], hi[-1]], [2.5, 2.5], "k--", lw=0.8)
    ax.set_xscale("log", base=2)
    ax.set_xlabel("n (complex points)")
    ax.set_ylabel("time of HalvoZEB tier 5 / time of the peer")
    ax.set_title("zebcFft tier 5 against its peers (same run, medians of the repetitions)")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path)


def read_run(path):
    info = {}
    if path:
        with open(path) as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition(" ")
                info.setdefault(key, []).append(value)
    return info


def read_load(path):
    values = []
    if path:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2:
                    values.append(float(parts[1]))
    return values


def spread(samples):
    """(max - min) / median over the repetitions of every row."""
    out = []
    for values in samples.values():
        if len(values) >= 2:
            out.append((max(values) - min(values)) / statistics.median(values))
    return sorted(out)


def percentile(values, p):
    if not values:
        return float("nan")
    k = min(len(values) - 1, max(0, int(round(p * (len(values) - 1)))))
    return values[k]


def pow2(n):
    return f"2^{int(math.log2(n))}" if n >= 32768 else str(n)


def performance(context, rows, samples, run, load, images):
    out = []
    w = out.append
    sizes, fft = fft_series(rows)
    reps = collections.Counter(len(v) for v in samples.values())
    w("# Performance\n")
    w("Generated by `bench/report.py` from one run of `bench/zeb_bench` (`bench/run-benchmark`);")
    w("every figure below is from that run: edit the generator, not this file. The program,")
    w("the peers and the method are in [bench/README.md](../bench/README.md); the raw result is")
    w("`bench/results/results.json`, every table is in `bench/results/tables.md`.\n")
    w("## The run\n")
    w(f"- Processor (CPUID brand string and signature, read by the program): "
      f"{context.get('zeb_cpu_model', 'not recorded')}; {context.get('num_cpus', '?')} logical processors, "
      f"{context.get('mhz_per_cpu', '?')} MHz as the system reports it; caches "
      + ", ".join(f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB"
                  + (f" shared by {c['num_sharing']}" if c.get("num_sharing", 1) > 1 else "")
                  for c in context.get("caches", [])) + ".")
    w(f"- Processor class {context.get('zeb_processor_class', '?')}; tiers timed: "
      f"{context.get('zeb_tiers_timed', '?')} (bound in turn with `zebTestBindTier`); VOLK chose "
      f"`{context.get('volk_machine', '?')}`.")
    w(f"- Started {context.get('date', '?')}" + (f", finished {run['end'][0]}" if "end" in run else "")
      + (f", {int(run['seconds'][0]) // 60} min {int(run['seconds'][0]) % 60} s" if "seconds" in run else "")
      + (f", pinned to core {run['core'][0]}" if "core" in run else "") + ", one thread.")
    if "command" in run:
        w(f"- Command: `{run['command'][0].strip()}`.")
    w(f"- Repetitions: {', '.join(f'{k} for {v} rows' for k, v in sorted(reps.items()))}, in random "
      "interleaving; every figure is the median of a row's repetitions.")
    start_load = context.get("zeb_loadavg_start", "")
    if load:
        w(f"- Machine load (1-minute load average; the machine is shared with other builds): "
          f"{start_load.split()[0] if start_load else '?'} at the start; sampled every 10 s during "
          f"the run: minimum {min(load):.1f}, median {statistics.median(load):.1f}, maximum {max(load):.1f}"
          + (f"; at the end `{run['uptime'][-1].strip()}`" if "uptime" in run and len(run["uptime"]) > 1 else "")
          + ".")
    sp = spread(samples)
    if sp:
        w(f"- Spread of the repetitions ((max - min) / median of a row): median {100 * percentile(sp, 0.5):.0f} %, "
          f"90th percentile {100 * percentile(sp, 0.9):.0f} %, worst {100 * sp[-1]:.0f} %. Ratios that "
          "differ from a goal by less than that are within the noise of the run.")
    w("")
    w("The peers use what this processor offers (VOLK and FFTW pick AVX2/AVX-512 kernels,")
    w("libmvec's and SLEEF's SSE entry points and the -O3 loops use SSE2; `libmvec_avx2` is")
    w("libmvec's 8-lane AVX2 entry point). `tier5` is tier 5 as this processor binds it: with its")
    w("wide (AVX2) kernels where CPUID and XGETBV allow them, which return the SSE2 kernels' bits;")
    w("`tier5_sse2` is tier 5 forced to its SSE2 kernels (`zebTestSetWidePath(0)`).\n")

    # ---- The wide path ---------------------------------------------------------
    wide_groups = [g for g in groups_of(rows) if any("tier5_sse2" in rows[(g, n)] for n in groups_of(rows)[g])]
    if wide_groups:
        w("## Tier 5's wide path\n")
        w("Time of tier 5's SSE2 kernels divided by the time of its wide kernels (above 1: the wide")
        w("path is faster). Exports whose kernels have no wide form (magnitude, Hann window, the")
        w("16-bit threshold, extrema and conversion) run the SSE2 kernels on both paths, so their ratio")
        w("only shows the noise of the run; the FFT is in its own section.\n")
        w("| export | " + " | ".join(f"n = {n}" for n in (64, 1024, 16384, 262144)) + " |")
        w("|---|" + "---|" * 4)
        for g in wide_groups:
            cells = [f"`{g}`"]
            for n in (64, 1024, 16384, 262144):
                r = rows.get((g, n), {})
                cells.append(f"{r['tier5_sse2'] / r['tier5']:.2f}" if "tier5" in r and "tier5_sse2" in r else "")
            w("| " + " | ".join(cells) + " |")
        w("")

    # ---- FFT ------------------------------------------------------------------
    w("## FFT\n")
    for title, image in images:
        w(f"![{title}](../bench/results/{image})\n")
    peers = [p for p in ("fftw_measure", "fftw_measure_nosimd", "kissfft")]
    w("Per forward transform, in place (`tier5 no perm.`: tier 5 with `FFT_IN_BITREV`, the same")
    w("transform without its bit-reversal permutation):\n")
    header = ["n", "tier 0", "tier 4", "tier 5", "tier 5 no perm.", "FFTW", "FFTW no SIMD", "KissFFT",
              "tier 5 / FFTW", "tier 5 / FFTW no SIMD", "tier 5 / KissFFT", "permutation share"]
    w("| " + " | ".join(header) + " |")
    w("|" + "---|" * len(header))
    for n in sizes:
        r = fft[n]
        cells = [str(n)] + [fmt(r[c]) if c in r else "" for c in
                            ("tier0", "tier4", "tier5", "tier5_inbitrev", "fftw_measure", "fftw_measure_nosimd", "kissfft")]
        cells += [f"{r['tier5'] / r[p]:.2f}" if "tier5" in r and p in r else "" for p in peers]
        cells.append(f"{100 * (1 - r['tier5_inbitrev'] / r['tier5']):.0f} %" if "tier5_inbitrev" in r and "tier5" in r else "")
        w("| " + " | ".join(cells) + " |")
    w("")

    def ratio(n, p):
        return fft[n]["tier5"] / fft[n][p]

    w("### The goals, checked against this run\n")
    for lo, hi, goal in ((64, 16384, 1.3), (64, 16384, 2.0), (32768, 1 << 22, 2.5)):
        ns = [n for n in sizes if lo <= n <= hi and "fftw_measure" in fft[n] and "tier5" in fft[n]]
        if not ns:
            continue
        worst = max(ns, key=lambda n: ratio(n, "fftw_measure"))
        misses = [n for n in ns if ratio(n, "fftw_measure") > goal]
        text = (f"- Tier 5 at most {goal}x FFTW's time for n = {pow2(lo)} to {pow2(hi)}: ratios "
                f"{min(ratio(n, 'fftw_measure') for n in ns):.2f} to {ratio(worst, 'fftw_measure'):.2f}; ")
        if misses:
            text += ("missed at " + ", ".join(f"{pow2(n)} ({ratio(n, 'fftw_measure'):.2f})" for n in misses)
                     + f", by up to {100 * (ratio(worst, 'fftw_measure') / goal - 1):.0f} % of the goal.")
        else:
            text += "met at every size."
        w(text)
    for p, name in (("fftw_measure_nosimd", "FFTW without SIMD"), ("kissfft", "KissFFT")):
        ns = [n for n in sizes if p in fft[n] and "tier5" in fft[n]]
        slower = [n for n in ns if ratio(n, p) >= 1.0]
        text = (f"- Faster than {name} at every n: tier 5 takes {min(ratio(n, p) for n in ns):.2f} to "
                f"{max(ratio(n, p) for n in ns):.2f} of its time; ")
        text += ("slower at " + ", ".join(f"{pow2(n)} ({ratio(n, p):.2f})" for n in slower) + "."
                 if slower else "faster at every size.")
        w(text)
    w("")
    ws = [(n, fft[n]["tier5_sse2"] / fft[n]["tier5"]) for n in sizes if "tier5_sse2" in fft[n] and "tier5" in fft[n]]
    if ws:
        w(f"- Tier 5's wide path against its SSE2 kernels: {min(r for _, r in ws):.2f} to "
          f"{max(r for _, r in ws):.2f} times as fast for n = {pow2(ws[0][0])} to {pow2(ws[-1][0])}.")
    w("")
    w("On the wide path the sub-transforms (up to 16384 points) run their first pass, their radix-4")
    w("stages and their last pass two table groups at a time in 256-bit registers, every lane by the")
    w("SSE2 kernels' operations in their order (the sums and products are written out, so that NaN")
    w("inputs give the same bits too). What stays as it is: the 4-point and 2-point transforms and")
    w("the radix-2 combination stages above 16384 points on the x87 (the method prescribes them), the")
    w("bit-reversal permutation (moves, a tenth to a fifth of the time, the `permutation share` above)")
    w("and the working layout of four real and four imaginary parts, whose regrouping costs a")
    w("permute per register on every load and store. FFTW's codelets use 8 and 16 lanes with fused")
    w("multiply-adds and no permutation pass: that, with the x87 steps, is the distance the goals'")
    w("lines above measure.\n")

    # Limits of the method, from the same run.
    w("### What bounds the large transforms\n")
    w("Above 16384 points tier 5 runs, per block of 32768 points, two 16384-point SSE kernels and one")
    w("radix-2 stage, then one radix-2 stage over the whole array per doubling; the radix-2 stages are")
    w("prescribed for the x87 unit. A butterfly there is 6 loads (factor, bottom, top), 4")
    w("multiplications, 6 additions or subtractions and 4 stores, 20 x87 operations, plus register")
    w("copies and exchanges. Doubling n adds one stage over the whole array, so the time of")
    w("one such stage per butterfly is c = (t(2n) - 2 t(n)) / n, from the runs without the")
    w("permutation:\n")
    cs = []
    w("| n | c (ns per butterfly) | cycles at the reported clock | x87 stages at this n | their time at c | that / FFTW | with the 16384-point kernels / FFTW | tier 5 / FFTW |")
    w("|---|---|---|---|---|---|---|---|")
    kernel = fft.get(16384, {}).get("tier5_inbitrev")
    mhz = float(context.get("mhz_per_cpu", 0) or 0)
    for n in sizes:
        if n < 32768 or 2 * n not in fft or "tier5_inbitrev" not in fft[n] or "tier5_inbitrev" not in fft[2 * n]:
            continue
        c = (fft[2 * n]["tier5_inbitrev"] - 2 * fft[n]["tier5_inbitrev"]) / n
        cs.append(c)
    c_med = statistics.median(cs) if cs else None
    for n in sizes:
        if n < 32768 or c_med is None or "fftw_measure" not in fft[n]:
            continue
        c = ((fft[2 * n]["tier5_inbitrev"] - 2 * fft[n]["tier5_inbitrev"]) / n
             if 2 * n in fft and "tier5_inbitrev" in fft[2 * n] else None)
        stages = int(math.log2(n)) - 14
        bound = stages * (n / 2) * c_med
        kernels = (n // 16384) * kernel if kernel else None
        with_kernels = f"{(bound + kernels) / fft[n]['fftw_measure']:.2f}" if kernels else "-"
        w(f"| {pow2(n)} | {f'{c:.2f}' if c is not None else '-'} | "
          f"{f'{c * mhz / 1000:.1f}' if c is not None and mhz else '-'} | {stages} | {fmt(bound)} | "
          f"{bound / fft[n]['fftw_measure']:.2f} | {with_kernels} | {ratio(n, 'fftw_measure'):.2f} |")
    w("")
    if c_med is not None:
        w(f"The stage time is about {c_med:.2f} ns per butterfly (median of the rows), "
          + (f"{c_med * mhz / 1000:.1f} cycles at {mhz:.0f} MHz, or {20 / (c_med * mhz / 1000):.1f} of the 20 "
             "x87 operations per cycle. " if mhz else "")
          + "The column 'that / FFTW' is the floor that these stages alone put under the ratio to FFTW;")
        w("the next column adds the n/16384 SSE kernel calls at the time of one 16384-point transform")
        w("without permutation from the same run, which is what the prescribed plan needs besides the")
        w("permutation. Where that floor is above the goal, the goal is out of reach of the prescribed")
        w("method by the difference, whatever the permutation costs (its share is in the table above).\n")
    small = [n for n in sizes if 64 <= n <= 16384 and "fftw_measure" in fft[n]]
    if small:
        w(f"Up to 16384 points tier 5 is one sub-transform kernel (radix-4 stages on eight lanes on the")
        w(f"wide path, four on the SSE2 one, factors from the table for every j) plus the permutation;")
        w(f"there tier 5 takes "
          f"{min(ratio(n, 'fftw_measure') for n in small):.2f} to {max(ratio(n, 'fftw_measure') for n in small):.2f}"
          " of FFTW's time, which uses vectors of up to sixteen floats on this processor.\n")

    # ---- Elementary functions ---------------------------------------------------
    w("## log10 and exp against libmvec\n")
    for group in ("zebsbLg1", "zebsbExp1"):
        ns = sorted(n for (g, n) in rows if g == group)
        if not ns:
            continue
        cont = contenders_of(rows, group, ns)
        peers_g = [c for c in cont if is_peer(c)]
        w(f"`{group}`, per call on a block of n elements:\n")
        header = ["n"] + cont + [f"tier5 / {p}" for p in peers_g]
        w("| " + " | ".join(header) + " |")
        w("|" + "---|" * len(header))
        for n in ns:
            r = rows[(group, n)]
            cells = [str(n)] + [fmt(r[c]) if c in r else "" for c in cont]
            cells += [f"{r['tier5'] / r[p]:.2f}" if p in r and "tier5" in r else "" for p in peers_g]
            w("| " + " | ".join(cells) + " |")
        for peer, goal, text in (("libmvec_sse", 1 / 1.5, "at least 1.5 times as fast as libmvec's SSE variant"),
                                 ("libmvec_avx2", 1.0, "no slower than libmvec's AVX2 variant")):
            rs = [rows[(group, n)]["tier5"] / rows[(group, n)][peer] for n in ns
                  if peer in rows[(group, n)] and "tier5" in rows[(group, n)]]
            if rs:
                verdict = "met at every size" if max(rs) <= goal else "not met"
                w(f"\nGoal {text} (tier 5 / {peer} at most {goal:.2f}): tier 5 takes {min(rs):.2f} to "
                  f"{max(rs):.2f} of its time, {verdict}.")
        w("")
    w("Tier 5 runs the method of its SSE2 kernels in eight lanes: for log10 a reduction, a")
    w("reciprocal estimate (VRCPPS, the same table as RCPPS) with one Newton step and a degree-4")
    w("polynomial; for exp a two-part reduction and a Pade quotient with the same reciprocal step.")
    w("Every operation of that method is kept, each rounded on its own (no fused multiply-add),")
    w("so that the results are the SSE2 kernels' bits: about 30 vector operations per eight")
    w("elements for either function; a version that overlaps two groups in one loop step ran no")
    w("faster here, so the operation count, not the chains' latency, is the floor of the method. libmvec's AVX2 routines use fused multiply-adds and a shorter")
    w("polynomial on a table-free reduction, fewer operations per element, and they are not bound")
    w("to any other routine's bits: that is the distance to them, and it cannot be closed without")
    w("changing the method and so the results.\n")

    # ---- Every export -----------------------------------------------------------
    w("## Every export\n")
    w("Tier 5 against each peer at 1024 and 262144 elements (the complex scalar operations: 1024")
    w("calls; the allocators: one allocation and release of n elements). All sizes are in")
    w("`bench/results/tables.md`.\n")
    w(summary(rows, {1024, 262144}))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--markdown")
    parser.add_argument("--plot")
    parser.add_argument("--ratio-plot")
    parser.add_argument("--run", help="run.txt written by bench/run-benchmark")
    parser.add_argument("--load", help="load.log written by bench/run-benchmark")
    parser.add_argument("--performance", help="write docs/performance.md here")
    parser.add_argument("--summary", help="Markdown summary for these sizes (comma-separated)")
    args = parser.parse_args()
    context, rows, samples = load(args.results)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("# zeb_bench results\n\nGenerated by `bench/report.py` from `results.json` (see "
                    "docs/performance.md for the run). Times are ns per operation on one block, medians "
                    "of the repetitions; the ratio columns are tier 5 divided by each peer (above 1: "
                    "the peer is faster).\n\n")
            f.write(markdown(rows))
    elif not args.summary and not args.performance:
        print(markdown(rows))
    if args.summary:
        sizes = {int(x) for x in args.summary.split(",") if x}
        print(summary(rows, sizes))
    if args.plot:
        plot_speed(rows, args.plot)
    if args.ratio_plot:
        plot_ratio(rows, args.ratio_plot)
    if args.performance:
        images = []
        if args.ratio_plot:
            images.append(("FFT ratio over n", args.ratio_plot.split("/")[-1]))
        if args.plot:
            images.append(("FFT speed over n", args.plot.split("/")[-1]))
        # Sections that other benchmarks add after this one's (the Python module's) stay.
        kept = ""
        try:
            with open(args.performance) as f:
                old = f.read()
            tail = old.find("\n## ", old.find("\n## Every export") + 1)
            if old.find("\n## Every export") >= 0 and tail >= 0:
                kept = old[tail:]
        except OSError:
            pass
        with open(args.performance, "w") as f:
            f.write(performance(context, rows, samples, read_run(args.run), read_load(args.load), images)
                    + kept)


if __name__ == "__main__":
    main()
