/* A host program as a user of the installed library writes it, in C89: a
 * short display-spectrum pass with checks that the results are the ones the
 * header promises. Prints the bound tier and exits 0 when all is well. */
#include <stdio.h>
#include <HalvoZEB.h>

#define N 16
#define ORDER 4

static int failures = 0;

static void expect(int ok, const char* what)
{
    if (!ok) {
        printf("consumer: FAILED %s\n", what);
        ++failures;
    }
}

int main(void)
{
    const LibVersion* version = zebGetLibVersion();
    float* real = zebsMalloc(N);
    float* mag = zebsMalloc(N);
    FloatComplex* block = zebcMalloc(N);
    unsigned char pixels[N];
    FloatComplex a, b, sum;
    int k;

    expect(version != 0 && version->majorVersion == 4 && version->minorVersion == 5, "version 4.5");
    expect(real != 0 && mag != 0 && block != 0, "allocation");
    if (failures)
        return 1;
    expect(((unsigned long)(size_t)real & 31u) == 0, "32-byte aligned block");

    /* Fill and arithmetic: (2 + 1) * 3 - 4 = 5 exactly. */
    zebsbSet(2.0f, real, N);
    zebsbAdd1(1.0f, real, N);
    zebsbMpy1(3.0f, real, N);
    zebsbSub1(4.0f, real, N);
    expect(zebsMax(real, N) == 5.0f && zebsMin(real, N) == 5.0f, "set/add/mpy/sub");

    /* Passing FloatComplex by value: the stdcall stack layout must match. */
    a.re = 1.0f; a.im = 2.0f;
    b.re = 3.0f; b.im = -1.0f;
    sum = zebcAdd(a, b);
    expect(sum.re == 4.0f && sum.im == 1.0f, "zebcAdd");

    /* The spectrum of a constant is n at bin 0 and zero elsewhere. */
    zebcbSet(1.0f, 0.0f, block, N);
    zebcFft(block, ORDER, FFT_FORWARD);
    zebcbMag(block, mag, N);
    expect(mag[0] == (float)N, "FFT bin 0");
    for (k = 1; k < N; ++k)
        expect(mag[k] < 1e-5f, "FFT other bins");

    /* Round to unsigned 8-bit pixels with saturation: 16 -> 16, 0 -> 0. */
    zebsbFloatToInt(mag, pixels, N, 8, CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE);
    expect(pixels[0] == 16 && pixels[1] == 0, "float to 8-bit");

    zebFree(block);
    zebFree(mag);
    zebFree(real);
    zebFree(0);

    printf("consumer: HalvoZEB %d.%d, tier %s: %s\n", (int)version->majorVersion,
           (int)version->minorVersion, version->libraryName, failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
