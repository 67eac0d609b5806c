"""The NetCDF output through xarray: CF time (UTC) and frequency
coordinates, units and long names on every variable, the parameters, the
software's version, the files used and the problems met. Written beside
the output under a temporary name and renamed, so it appears only complete."""

import json
import os
import tempfile

import numpy as np
import xarray as xr

from .version import VERSION

TIME_UNITS = "seconds since 1970-01-01 00:00:00"


def _time(ns):
    return np.asarray(ns, dtype="int64").astype("datetime64[ns]")


def dataset(products, params, plan, problems):
    p = products
    density_units, level_units = params.level_units(True), params.level_units(False)
    time_attrs = {"standard_name": "time", "long_name": "start of the interval (UTC)", "axis": "T"}
    variables = {
        "psd": (("time", "frequency"), p.psd_db.astype(np.float32),
                {"long_name": "mean power spectral density of the interval (LTSA)", "units": density_units}),
        "effort": (("time",), p.effort,
                   {"long_name": "seconds of audio in the interval", "units": "s"}),
        "blocks": (("time",), p.blocks.astype(np.int32),
                   {"long_name": "Welch blocks averaged in the interval", "units": "1"}),
        "broadband": (("time",), p.broadband_db.astype(np.float32),
                      {"long_name": "band level from %g to %g Hz" % p.broadband_range, "units": level_units}),
        "psd_percentile": (("percentile", "frequency"), p.percentile_psd_db.astype(np.float32),
                           {"long_name": "percentiles of the interval levels over the period",
                            "units": density_units, "method": "per frequency over the levels in dB, linear"}),
        "psd_mean": (("frequency",), p.mean_psd_db.astype(np.float32),
                     {"long_name": "mean power spectral density over the period (dB of the mean power)",
                      "units": density_units}),
        "third_octave": (("time", "third_octave_frequency"), p.third_db.astype(np.float32),
                         {"long_name": "third-octave band level (IEC 61260, base 10) from %s" % p.third_source,
                          "units": level_units}),
        "third_octave_lower": (("third_octave_frequency",), p.third_lower, {"long_name": "lower edge", "units": "Hz"}),
        "third_octave_upper": (("third_octave_frequency",), p.third_upper, {"long_name": "upper edge", "units": "Hz"}),
    }
    coords = {
        "time": ("time", _time(p.interval_start_ns), time_attrs),
        "frequency": ("frequency", p.frequency, {"long_name": "frequency", "units": "Hz"}),
        "percentile": ("percentile", np.asarray(params.percentiles), {"long_name": "percentile", "units": "%"}),
        "third_octave_frequency": ("third_octave_frequency", p.third_centre,
                                   {"long_name": "third-octave band centre", "units": "Hz"}),
    }
    if p.hmd_db is not None:
        coords["hmd_frequency"] = ("hmd_frequency", p.hmd_centre,
                                   {"long_name": "hybrid millidecade band centre", "units": "Hz"})
        variables.update({
            "hmd": (("time", "hmd_frequency"), p.hmd_db.astype(np.float32),
                    {"long_name": "hybrid millidecade power spectral density", "units": density_units}),
            "hmd_lower": (("hmd_frequency",), p.hmd_lower, {"long_name": "lower band edge", "units": "Hz"}),
            "hmd_upper": (("hmd_frequency",), p.hmd_upper, {"long_name": "upper band edge", "units": "Hz"}),
            "hmd_percentile": (("percentile", "hmd_frequency"), p.percentile_hmd_db.astype(np.float32),
                               {"long_name": "percentiles of the hybrid millidecade levels over the period",
                                "units": density_units}),
            "hmd_mean": (("hmd_frequency",), p.mean_hmd_db.astype(np.float32),
                         {"long_name": "mean hybrid millidecade PSD over the period (dB of the mean power)",
                          "units": density_units}),
        })
    used = [f for f in plan.files if f.used]
    coords["file"] = ("file", np.arange(len(plan.files)), {"long_name": "index of the input file"})
    variables.update({
        "file_name": (("file",), np.array([f.path for f in plan.files], dtype=object), {"long_name": "input file"}),
        "file_start": (("file",), _time([f.start_ns for f in plan.files]),
                       {"long_name": "start of the file (UTC)", "standard_name": "time"}),
        "file_seconds": (("file",), np.array([f.seconds for f in plan.files]),
                         {"long_name": "length of the file by its header", "units": "s"}),
        "file_used": (("file",), np.array([int(f.used) for f in plan.files], dtype=np.int8),
                      {"long_name": "1 when the file's audio is in the products", "units": "1"}),
    })
    if params.sensitivity_table is not None:
        calibration = ("PSD dB re 1 uPa^2/Hz = dB re 1 FS^2/Hz + 20 log10(vfs) - gain - sensitivity(f); "
                       "sensitivity from a table interpolated in dB (%s), gain %g dB, vfs %g V; third octaves "
                       "from the 1 Hz spectrum take it at their centres"
                       % ("; ".join("%g Hz %g dB re 1 V/uPa" % row for row in params.sensitivity_table),
                          params.gain, params.vfs))
    elif params.sensitivity is not None:
        calibration = ("PSD dB re 1 uPa^2/Hz = dB re 1 FS^2/Hz + 20 log10(vfs) - gain - sensitivity; "
                       "sensitivity %g dB re 1 V/uPa, gain %g dB, vfs %g V" % (params.sensitivity, params.gain,
                                                                             params.vfs))
    else:
        calibration = "none: levels re 1 FS (a full-scale sample is 1)"
    attrs = {
        "title": "long-term spectra of a recording archive",
        "Conventions": "CF-1.8",
        "software": "zeb-archive (halvozeb)",
        "software_version": VERSION,
        "sample_rate": plan.sample_rate,
        "channel": params.channel,
        "window": "hann (symmetric, as scipy.signal.get_window('hann', nperseg, fftbins=False))",
        "nperseg": params.nperseg,
        "nfft": params.nperseg,
        "noverlap": params.nperseg - params.hop,
        "detrend": "none",
        "scaling": "one-sided power spectral density",
        "interval_seconds": params.interval,
        "interval_alignment": "intervals start at multiples of the interval since 1970-01-01 00:00:00 UTC",
        "averaging": "mean of the block periodograms in the interval (dB of the mean)",
        "hmd": ("1 Hz spectrum from 1 s blocks (nfft = sample rate, symmetric Hann, 50 % overlap) by a chirp "
                "transform; 1 Hz bins up to 454 Hz, millidecade bands 10^(i/1000) Hz from 455 Hz, each the "
                "integral of the 1 Hz PSD over its edges over its width (Martin et al. 2021)") if params.hmd
               else "not computed",
        "calibration": calibration,
        "time_coverage_start": str(_time([p.interval_start_ns[0]])[0]) + "Z",
        "time_coverage_end": str(_time([p.interval_start_ns[-1] + params.interval_ns])[0]) + "Z",
        "source_files": "\n".join(f.path for f in used),
        "problems": "\n".join("%s: %s" % pr for pr in problems) if problems else "none",
        "problem_count": len(problems),
        "parameters": json.dumps({"interval": params.interval, "nperseg": params.nperseg, "overlap": params.overlap,
                                  "channel": params.channel, "hmd": params.hmd, "sensitivity": params.sensitivity,
                                  "sensitivity_table": [list(r) for r in params.sensitivity_table or ()] or None,
                                  "gain": params.gain, "vfs": params.vfs, "broadband": list(p.broadband_range),
                                  "percentiles": list(params.percentiles)}),
    }
    return xr.Dataset(variables, coords=coords, attrs=attrs)


def write_atomically(ds, output):
    directory = os.path.dirname(os.path.abspath(output))
    handle, temporary = tempfile.mkstemp(dir=directory, prefix="." + os.path.basename(output) + ".",
                                         suffix=".partial")
    os.close(handle)
    encoding = {"time": {"units": TIME_UNITS, "calendar": "standard", "dtype": "float64"},
                "file_start": {"units": TIME_UNITS, "calendar": "standard", "dtype": "float64"}}
    try:
        ds.to_netcdf(temporary, format="NETCDF4", engine="netcdf4", encoding=encoding)
        os.chmod(temporary, 0o644)
        os.replace(temporary, output)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise
