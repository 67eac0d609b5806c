#!/usr/bin/python3
"""Turns a zeb_bench JSON result into Markdown tables and a plot of FFT speed.

    python3 bench/report.py results.json --markdown tables.md --plot fft.png
    python3 bench/report.py results.json --summary 1024,1048576

Times are the benchmark's ns_per_op counter (one operation on one block).
The tables give ns per operation for every contender and, per row, the ratio
of the fastest HalvoZEB tier to the fastest peer (above 1: the peer is faster).
The plot shows FFT speed as 5 n log2(n) / t in MFLOPS over n.
"""
import argparse
import collections
import json
import math
import re


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows = collections.defaultdict(dict)  # (group, n) -> contender -> ns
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
        rows[(group, n)][contender] = ns
    return data.get("context", {}), rows


def fmt(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} us"
    return f"{ns:.1f} ns"


def markdown(rows):
    groups = collections.OrderedDict()
    for (group, n) in rows:
        groups.setdefault(group, []).append(n)
    out = []
    for group, sizes in groups.items():
        contenders = []
        for n in sorted(sizes):
            for c in rows[(group, n)]:
                if c not in contenders:
                    contenders.append(c)
        tiers = [c for c in contenders if c.startswith("tier")]
        peers = [c for c in contenders if not c.startswith("tier")]
        out.append(f"### {group}\n")
        header = ["n"] + contenders + (["best tier / best peer"] if tiers and peers else [])
        out.append("| " + " | ".join(header) + " |")
        out.append("|" + "---|" * len(header))
        for n in sorted(sizes):
            r = rows[(group, n)]
            cells = [str(n) if n else "-"] + [fmt(r[c]) if c in r else "" for c in contenders]
            if tiers and peers:
                t = [r[c] for c in tiers if c in r]
                p = [r[c] for c in peers if c in r]
                cells.append(f"{min(t) / min(p):.2f}" if t and p else "")
            out.append("| " + " | ".join(cells) + " |")
        out.append("")
    return "\n".join(out)


def summary(rows, sizes):
    """One line per group and size: the tiers, the fastest peer, the ratios."""
    out = ["| export | n | tier 0 | tier 4 | tier 5 | fastest peer | peer time | best tier / peer | tier 0 / tier 5 |",
           "|---|---|---|---|---|---|---|---|---|"]
    groups = []
    for (group, n) in rows:
        if group not in groups:
            groups.append(group)
    for group in groups:
        available = sorted(n for (g, n) in rows if g == group)
        wanted = [n for n in available if n in sizes] or available[-1:]
        for n in wanted:
            r = rows[(group, n)]
            tiers = {c: r[c] for c in r if c.startswith("tier")}
            peers = {c: r[c] for c in r if not c.startswith("tier")}
            cells = [group, str(n) if n else "-"]
            cells += [fmt(tiers[t]) if t in tiers else "" for t in ("tier0", "tier4", "tier5")]
            if peers:
                best = min(peers, key=peers.get)
                cells += [best, fmt(peers[best])]
                cells.append(f"{min(tiers.values()) / peers[best]:.2f}" if tiers else "")
            else:
                cells += ["", "", ""]
            cells.append(f"{tiers['tier0'] / tiers['tier5']:.1f}" if "tier0" in tiers and "tier5" in tiers else "")
            out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    series = collections.defaultdict(list)
    for (group, n), r in rows.items():
        if group != "zebcFft" or n < 2:
            continue
        for c, ns in r.items():
            # FFTW's plans switch from FFTW_MEASURE to FFTW_ESTIMATE at large n:
            # one line each for FFTW with and without SIMD.
            c = c.replace("fftw_measure", "fftw").replace("fftw_estimate", "fftw")
            series[c].append((n, 5.0 * n * math.log2(n) / ns * 1e3))
    fig, ax = plt.subplots(figsize=(9, 5.5), dpi=110)
    styles = {"tier0": "o-", "tier4": "s-", "tier5": "^-"}
    labels = {"fftw": "FFTW3f (MEASURE; ESTIMATE above 2^22)",
              "fftw_nosimd": "FFTW3f NO_SIMD (MEASURE; ESTIMATE above 2^22)", "kissfft": "KissFFT"}
    for c in sorted(series, key=lambda c: (not c.startswith("tier"), c)):
        points = sorted(series[c])
        ax.plot([p[0] for p in points], [p[1] for p in points], styles.get(c, ".--"),
                label=("HalvoZEB " + c.replace("tier", "tier ")) if c.startswith("tier") else labels.get(c, c))
    ax.set_xscale("log", base=2)
    ax.set_xlabel("n (complex points)")
    ax.set_ylabel("MFLOPS  (5 n log2 n / time)")
    ax.set_title("In-place forward complex FFT, single precision, one core")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--markdown")
    parser.add_argument("--plot")
    parser.add_argument("--summary", help="Markdown summary for these sizes (comma-separated)")
    args = parser.parse_args()
    context, rows = load(args.results)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(markdown(rows))
    elif not args.summary:
        print(markdown(rows))
    if args.summary:
        sizes = {int(x) for x in args.summary.split(",") if x}
        print(summary(rows, sizes))
    if args.plot:
        plot(rows, args.plot)


if __name__ == "__main__":
    main()
