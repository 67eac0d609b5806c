"""The pictures: the LTSA over a calendar time axis (intervals without audio
left empty, so gaps show) and the percentile spectra."""

import numpy as np


def _pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def _edges(centres):
    centres = np.asarray(centres, dtype=np.float64)
    if len(centres) == 1:
        return np.array([centres[0] - 0.5, centres[0] + 0.5])
    middle = (centres[1:] + centres[:-1]) / 2.0
    return np.concatenate([[centres[0] - (middle[0] - centres[0])], middle,
                           [centres[-1] + (centres[-1] - middle[-1])]])


def draw_ltsa(products, params, path, title):
    plt = _pyplot()
    import matplotlib.dates as mdates
    p = products
    starts = p.interval_start_ns.astype("datetime64[ns]").astype("datetime64[ms]").astype(object)
    times = mdates.date2num(starts)
    step = params.interval / 86400.0
    time_edges = np.concatenate([times, [times[-1] + step]])
    frequency_edges = _edges(p.frequency) / 1000.0
    frequency_edges[0] = max(frequency_edges[0], 0.0)
    levels = np.ma.masked_invalid(p.psd_db.T)
    finite = p.psd_db[np.isfinite(p.psd_db)]
    top = np.percentile(finite, 99.9) if finite.size else 0.0
    bottom = np.percentile(finite, 1.0) if finite.size else -100.0
    figure, axes = plt.subplots(figsize=(12, 5.5), dpi=110, constrained_layout=True)
    cmap = plt.get_cmap("viridis").copy()
    cmap.set_bad("#f2f2f2")
    mesh = axes.pcolormesh(time_edges, frequency_edges, levels, cmap=cmap, vmin=bottom, vmax=top,
                           shading="flat", rasterized=True)
    axes.set_facecolor("#f2f2f2")
    locator = mdates.AutoDateLocator(minticks=4, maxticks=10)
    axes.xaxis.set_major_locator(locator)
    axes.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    axes.set_xlim(time_edges[0], time_edges[-1])
    axes.set_ylim(frequency_edges[0], frequency_edges[-1])
    axes.set_xlabel("time (UTC)")
    axes.set_ylabel("frequency (kHz)")
    axes.set_title("%s — LTSA, %g s intervals, nperseg %d" % (title, params.interval, params.nperseg))
    bar = figure.colorbar(mesh, ax=axes, pad=0.01)
    bar.set_label("PSD (%s)" % params.level_units(True))
    figure.savefig(path)
    plt.close(figure)


def draw_percentiles(products, params, path, title):
    plt = _pyplot()
    p = products
    use_hmd = p.hmd_db is not None
    frequency = p.hmd_centre if use_hmd else p.frequency
    pct = p.percentile_hmd_db if use_hmd else p.percentile_psd_db
    mean = p.mean_hmd_db if use_hmd else p.mean_psd_db
    keep = frequency > 0
    figure, axes = plt.subplots(figsize=(10, 6), dpi=110, constrained_layout=True)
    colours = plt.get_cmap("plasma")(np.linspace(0.05, 0.85, len(params.percentiles)))
    for row, (q, colour) in enumerate(zip(params.percentiles, colours)):
        axes.semilogx(frequency[keep], pct[row][keep], color=colour, lw=2.0 if q == 50 else 1.0, label="%g %%" % q)
    axes.semilogx(frequency[keep], mean[keep], color="black", lw=1.4, ls="--", label="mean")
    axes.grid(True, which="major", alpha=0.5)
    axes.grid(True, which="minor", alpha=0.15)
    axes.set_xlim(frequency[keep][0], frequency[keep][-1])
    axes.set_xlabel("frequency (Hz)")
    axes.set_ylabel("PSD (%s)" % params.level_units(True))
    intervals = int(np.count_nonzero(p.blocks))
    axes.set_title("%s — percentiles of %d intervals' %s spectra" % (
        title, intervals, "hybrid millidecade" if use_hmd else "Welch"))
    axes.legend(loc="upper right", ncol=2, fontsize="small")
    figure.savefig(path)
    plt.close(figure)
