#!/usr/bin/env python3
"""Writes the seed corpus of zeb_fuzz: small inputs that reach every export and
every argument check. The record layout is the one documented in input.h.

    fuzz/make_corpus.py [directory]   (default: fuzz/corpus next to this file)
"""
import os
import struct
import sys

OPS = ["zebsbSet", "zebcbSet", "zebcbZero", "zebsbCopy", "zebcbCopy",
       "zebsbAdd1", "zebsbSub1", "zebsbMpy1", "zebsbSub2", "zebsbMpy2",
       "zebcbMpy2", "zebcAdd", "zebcMpy", "zebcFft", "zebcbMag",
       "zebcWinHann", "zebsbLg1", "zebsbExp1", "zebsbThresh1", "zebwbThresh1",
       "zebsMax", "zebsMin", "zebsbFloatToInt", "zebsMalloc", "zebcMalloc",
       "zebFree", "zebGetLibVersion"]
MODES = {"ordinary": 0, "mixed": 1, "palette": 2, "raw": 3, "conversion": 4,
         "positive": 5, "exp": 6, "any": 7}
NEGATIVE = {-1: 0, -2: 1, -3: 2, -4: 3, -127: 4, -128: 5, -5000: 6,
            -2**31: 7, -2**31 + 1: 8}
ORDERS_OUTSIDE = [-1, -2, -31, -2**31, 32, 33, 40, 2**31 - 1, 15, 16, 20, 31]
INTBITS_INVALID = [0, 12, 64, -8, 1, 24, 7, 33, -2**31, 4, 2, -16, 31, 9, 15, 17]


def f32(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def value(bits):
    """A value descriptor carrying raw float bits."""
    return struct.pack("<BI", 0x80, bits & 0xFFFFFFFF)


def call(op, n=8, offset=0, alias=False, null_a=False, null_b=False, fail_alloc=False, order=None,
         int_bits=None, opt2=0, a=0.0, b=0.0, seed=1, mode="ordinary", explicit=()):
    if n in NEGATIVE:
        len_sel, len_raw = 4, NEGATIVE[n]
    else:
        assert 0 <= n <= 5000
        len_sel, len_raw = 2, n
    opt1 = 0
    if order is not None:
        opt1 = order if 0 <= order <= 14 else 224 + ORDERS_OUTSIDE.index(order)
    if int_bits is not None:
        opt1 = {8: 0, 16: 1, 32: 2}.get(int_bits)
        if opt1 is None:
            opt1 = 240 + INTBITS_INVALID.index(int_bits)
    place = (offset & 31) | (0x20 if alias else 0)
    nulls = (1 if null_a else 0) | (2 if null_b else 0) | (4 if fail_alloc else 0)
    rec = struct.pack("<BBHBBBI", OPS.index(op), len_sel, len_raw, place, nulls, opt1,
                      opt2 & 0xFFFFFFFF)
    rec += value(f32(a) if isinstance(a, float) else a)
    rec += value(f32(b) if isinstance(b, float) else b)
    rec += struct.pack("<IBB", seed, MODES[mode], len(explicit))
    for pos, bits in explicit:
        rec += struct.pack("<H", pos) + value(f32(bits) if isinstance(bits, float) else bits)
    return rec


FWD, INV, INIT, REL, NOSCALE, NAT, INBR, OUTBR = 1, 2, 4, 8, 16, 32, 64, 128
NEAR, ZERO, DOWN, UP, UNS, SAT, REP = 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000

SEEDS = {
    # fill, zero, copy
    "fill_set": [call("zebsbSet", 37, offset=4, a=0x7FC12345),
                 call("zebcbSet", 9, offset=8, a=-0.0, b=0x7F800001),
                 call("zebcbZero", 2065, offset=12, mode="raw")],
    "fill_checks": [call("zebsbSet", 0, null_a=True), call("zebcbSet", -1),
                    call("zebcbZero", 5, null_a=True)],
    "copy": [call("zebsbCopy", 2070, offset=4, mode="raw"),
             call("zebcbCopy", 1033, offset=8, mode="palette"),
             call("zebsbCopy", 3, alias=True)],
    "copy_checks": [call("zebsbCopy", 0, null_a=True, null_b=True),
                    call("zebcbCopy", 4, null_a=True, null_b=True),
                    call("zebsbCopy", 4, null_a=True)],
    # arithmetic
    "arith_scalar": [call("zebsbAdd1", 4113, offset=4, a=1.5, mode="mixed"),
                     call("zebsbSub1", 17, offset=20, a=1.0, explicit=[(0, 5.0)]),
                     call("zebsbMpy1", 4104, a=0x00000001, mode="palette")],
    "arith_vector": [call("zebsbSub2", 1032, offset=8, mode="mixed"),
                     call("zebsbMpy2", 1031, offset=16, mode="raw"),
                     call("zebsbMpy2", 9, alias=True)],
    "arith_checks": [call("zebsbSub2", 5, null_a=True, null_b=True),
                     call("zebsbMpy2", -5000, null_b=True),
                     call("zebsbAdd1", 3, null_a=True), call("zebcbMpy2", 6, null_b=True)],
    "arith_complex": [call("zebcbMpy2", 516, offset=4, mode="mixed"),
                      call("zebcbMpy2", 7, alias=True, explicit=[(0, f32(1 + 2**-12)), (1, 1.0)]),
                      call("zebcAdd", 4, mode="palette"), call("zebcMpy", 4, mode="mixed")],
    # FFT
    "fft_forward": [call("zebcFft", order=5, opt2=FWD, mode="ordinary"),
                    call("zebcFft", order=1, opt2=INV, offset=4),
                    call("zebcFft", order=0, opt2=INV | NOSCALE, mode="palette")],
    "fft_orders": [call("zebcFft", order=10, opt2=FWD | OUTBR, offset=8),
                   call("zebcFft", order=11, opt2=INV | INBR),
                   call("zebcFft", order=14, opt2=FWD | NAT, offset=12)],
    "fft_inverse": [call("zebcFft", order=12, opt2=INV | NOSCALE),
                    call("zebcFft", order=3, opt2=INV | OUTBR, offset=4),
                    call("zebcFft", order=4, opt2=FWD | INBR | 0x4000)],
    "fft_tables": [call("zebcFft", order=6, opt2=INIT, null_a=True),
                   call("zebcFft", order=6, opt2=FWD | OUTBR),
                   call("zebcFft", order=6, opt2=REL | OUTBR, null_a=True),
                   call("zebcFft", order=40, opt2=REL), call("zebcFft", order=-1, opt2=REL | FWD | INV),
                   call("zebcFft", order=20, opt2=REL)],
    "fft_checks_order": [call("zebcFft", order=-1, opt2=FWD), call("zebcFft", order=32, opt2=FWD),
                         call("zebcFft", order=-2**31, opt2=FWD | INV, null_a=True),
                         call("zebcFft", order=40, opt2=0)],
    "fft_checks_flags": [call("zebcFft", order=3, opt2=FWD | INV, null_a=True),
                         call("zebcFft", order=3, opt2=FWD | INV),
                         call("zebcFft", order=3, opt2=0),
                         call("zebcFft", order=3, opt2=FWD | INBR | OUTBR),
                         call("zebcFft", order=3, opt2=INV | INBR | NAT),
                         call("zebcFft", order=3, opt2=FWD | NAT | OUTBR)],
    "fft_no_memory": [call("zebcFft", order=5, opt2=FWD, fail_alloc=True),
                      call("zebcFft", order=5, opt2=FWD),
                      call("zebcFft", order=11, opt2=INIT, null_a=True, fail_alloc=True),
                      call("zebcFft", order=-1, opt2=FWD, fail_alloc=True),
                      call("zebcFft", order=3, opt2=REL, fail_alloc=True)],
    # spectrum
    "mag": [call("zebcbMag", 128, offset=4, mode="palette"),
            call("zebcbMag", 129, offset=8, mode="mixed",
                 explicit=[(0, 0x5F800000), (2, 0x20000000), (4, 0x1A000000), (256, 0x5F800000)]),
            call("zebcbMag", 300, alias=True, mode="raw")],
    "mag_checks": [call("zebcbMag", 0, null_a=True, null_b=True),
                   call("zebcbMag", 3, null_a=True, null_b=True), call("zebcbMag", 3, null_b=True)],
    "hann": [call("zebcWinHann", 3, mode="palette"), call("zebcWinHann", 4, offset=4),
             call("zebcWinHann", 640, offset=8), call("zebcWinHann", 641, offset=16),
             call("zebcWinHann", 1033, mode="mixed")],
    "hann_checks": [call("zebcWinHann", 0, null_a=True), call("zebcWinHann", 2),
                    call("zebcWinHann", -1)],
    # elementary functions
    "log": [call("zebsbLg1", 5, mode="palette"), call("zebsbLg1", 3, mode="palette"),
            call("zebsbLg1", 1031, offset=4, mode="positive"),
            call("zebsbLg1", 8, explicit=[(0, -1.0), (1, 0.0), (2, 0x80000000), (3, 0x00000001)])],
    "exp": [call("zebsbExp1", 7, mode="palette"), call("zebsbExp1", 3, mode="exp"),
            call("zebsbExp1", 1000, offset=12, mode="exp"),
            call("zebsbExp1", 6, explicit=[(0, 0.0), (1, 100.0), (2, -100.0), (3, 87.5), (4, -88.0)])],
    "elem_checks": [call("zebsbLg1", 0, null_a=True), call("zebsbLg1", 2, null_a=True),
                    call("zebsbExp1", -128, null_a=True), call("zebsbExp1", 4, null_a=True)],
    # thresholds and extrema
    "thresh": [call("zebsbThresh1", 17, offset=4, a=1e-10, opt2=0, mode="palette"),
               call("zebsbThresh1", 9, offset=28, a=0x7FC00000, opt2=7),
               call("zebsbThresh1", 300, offset=2, a=-0.0, opt2=1, mode="mixed")],
    "thresh16": [call("zebwbThresh1", 17, offset=2, a=0xABCD0064, opt2=1, mode="raw"),
                 call("zebwbThresh1", 3, a=0x0000FFFB, opt2=0),
                 call("zebwbThresh1", 1000, offset=6, a=0x12348000, opt2=-5)],
    "thresh_checks": [call("zebsbThresh1", 0, null_a=True), call("zebwbThresh1", 4, null_a=True),
                      call("zebsbThresh1", -2**31)],
    "extrema": [call("zebsMax", 37, offset=4, mode="ordinary"),
                call("zebsMin", 37, offset=4, mode="mixed"),
                call("zebsMax", 100, offset=2, mode="palette"),
                call("zebsMin", 1, offset=12, mode="palette")],
    "extrema_checks": [call("zebsMax", 0, null_a=True), call("zebsMin", 5, null_a=True)],
    # conversion
    "cvrt_nearest": [call("zebsbFloatToInt", 24, offset=4, int_bits=8, opt2=NEAR, mode="conversion"),
                     call("zebsbFloatToInt", 33, offset=8, int_bits=16, opt2=NEAR | UNS | SAT,
                          mode="conversion"),
                     call("zebsbFloatToInt", 40, int_bits=32, opt2=NEAR | SAT | REP, mode="conversion")],
    "cvrt_modes": [call("zebsbFloatToInt", 17, int_bits=8, opt2=ZERO | UNS | SAT | REP, mode="conversion"),
                   call("zebsbFloatToInt", 17, offset=2, int_bits=16, opt2=DOWN | REP, mode="conversion"),
                   call("zebsbFloatToInt", 17, offset=12, int_bits=32, opt2=UP | UNS | REP,
                        mode="conversion"),
                   call("zebsbFloatToInt", 300, int_bits=32, opt2=DOWN | UNS | SAT, mode="palette")],
    "cvrt_report": [call("zebsbFloatToInt", 3, int_bits=8, opt2=NEAR | SAT | REP,
                         explicit=[(0x8000, 1000.0), (0x8001, -1000.0), (0x8002, 5.0)]),
                    call("zebsbFloatToInt", 1, int_bits=8, opt2=NEAR | UNS | REP,
                         explicit=[(0x8000, -3.0)])],
    "cvrt_checks": [call("zebsbFloatToInt", 0, null_b=True, int_bits=8, opt2=NEAR),
                    call("zebsbFloatToInt", 4, int_bits=12, opt2=0),
                    call("zebsbFloatToInt", 4, int_bits=8, opt2=0x180),
                    call("zebsbFloatToInt", -1, null_a=True, null_b=True, int_bits=64, opt2=0),
                    call("zebsbFloatToInt", 4, int_bits=16, opt2=NEAR | 0x4000)],
    # frame
    "frame": [call("zebsMalloc", 5000), call("zebcMalloc", 0), call("zebsMalloc", -1),
              call("zebFree", 16), call("zebGetLibVersion"), call("zebcMalloc", -2**31)],
    # a display-spectrum pipeline
    "pipeline": [call("zebcWinHann", 256), call("zebcFft", order=8, opt2=FWD),
                 call("zebcbMag", 256, mode="positive"), call("zebsbThresh1", 256, a=1e-10, opt2=0),
                 call("zebsbLg1", 256, mode="positive"), call("zebsbMpy1", 256, a=20.0),
                 call("zebsMax", 256), call("zebsbFloatToInt", 256, int_bits=8, opt2=NEAR | UNS | SAT)],
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, calls in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"".join(calls))
    # One seed per export with the default call, so that each is reached alone.
    for op in OPS:
        extra = dict(mode="mixed")
        if op == "zebcFft":
            extra = dict(order=4, opt2=FWD, mode="mixed")
        elif op == "zebsbFloatToInt":
            extra = dict(int_bits=16, opt2=NEAR, mode="conversion")
        with open(os.path.join(out, "one_" + op), "wb") as f:
            f.write(call(op, 13, offset=4, **extra))


if __name__ == "__main__":
    main()
