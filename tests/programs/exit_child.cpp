// A child process for the default-handler tests: makes one failing call with
// the default error handler in place, which must end the process through the
// C runtime's exit with code 1 (so the atexit handler below still runs).
//   exit_child <case>
// "valid" makes a correct call and returns normally, so that the runner's
// expectations are known to tell the two endings apart. "late_report_setting"
// sets HALVOZEB_REPORT=stderr only after the library has loaded, which must
// not turn the report on: the library reads it once, at load.
#include <HalvoZEB.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {

void atExit() {
    printf("atexit handler ran\n");
    fflush(stdout);
}

float g_floats[16];
FloatComplex g_complex[16];
unsigned char g_bytes[16];

struct Case {
    const char* name;
    void (*call)();
};

const Case kCases[] = {
    {"valid", [] { zebsbSet(1.0f, g_floats, 16); }},
    {"zebsbSet", [] { zebsbSet(1.0f, nullptr, 0); }},
    {"zebsbMpy1", [] { zebsbMpy1(2.0f, g_floats, -1); }},
    {"zebcbCopy", [] { zebcbCopy(nullptr, g_complex, 16); }},
    {"zebcFft", [] { zebcFft(g_complex, -1, FFT_FORWARD); }},
    {"zebcFftFlags", [] { zebcFft(g_complex, 3, FFT_FORWARD | FFT_INVERSE); }},
    {"zebcbMag", [] { zebcbMag(g_complex, nullptr, 16); }},
    {"zebcWinHann", [] { zebcWinHann(g_complex, 2); }},
    {"zebsbLg1", [] { zebsbLg1(nullptr, 16); }},
    {"zebsbExp1", [] { zebsbExp1(g_floats, 0); }},
    {"zebsbThresh1", [] { zebsbThresh1(nullptr, 16, 0.0f, THRESH_LT); }},
    {"zebsMax", [] { zebsMax(g_floats, 0); }},
    {"zebsbFloatToInt", [] { zebsbFloatToInt(g_floats, g_bytes, 16, 12, CVRT_ROUND_NEAREST); }},
    {"late_report_setting", [] {
#if defined(_WIN32)
         SetEnvironmentVariableA("HALVOZEB_REPORT", "stderr");
#else
         setenv("HALVOZEB_REPORT", "stderr", 1);
#endif
         zebsbSet(1.0f, nullptr, 0);
     }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: exit_child <case>\n");
        return 2;
    }
    for (const Case& c : kCases) {
        if (strcmp(c.name, argv[1]) != 0) continue;
        atexit(atExit);
        printf("calling %s\n", c.name);
        fflush(stdout);
        c.call();
        printf("returned from %s\n", c.name);
        fflush(stdout);
        return 0;
    }
    fprintf(stderr, "unknown case %s\n", argv[1]);
    return 2;
}
