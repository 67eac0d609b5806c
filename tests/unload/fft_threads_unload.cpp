// Loads the release library, lets threads and the loading thread cache FFT
// tables of many orders without releasing them, ends the threads and unloads
// the library. Run under memcheck: every table, work buffer and context must
// have been freed by then (thread exit and unload release what a context
// still caches).
#include <HalvoZEB.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>

#include <vector>

namespace {

using Fft = void(ZEBAPI*)(FloatComplex*, int32_t, int32_t);
Fft g_fft = nullptr;

void transformEveryOrder() {
    for (int order = 0; order <= 16; ++order) {
        std::vector<FloatComplex> x(size_t(1) << order, FloatComplex{1.0f, -0.5f});
        g_fft(x.data(), order, FFT_FORWARD);
        g_fft(x.data(), order, FFT_INVERSE | FFT_OUT_BITREV);
    }
}

void* worker(void*) {
    transformEveryOrder();
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <libHalvoZEB.so>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    g_fft = reinterpret_cast<Fft>(dlsym(library, "zebcFft"));
    if (g_fft == nullptr) return 2;

    pthread_t threads[8];
    for (pthread_t& thread : threads) pthread_create(&thread, nullptr, worker, nullptr);
    for (pthread_t& thread : threads) pthread_join(thread, nullptr);
    transformEveryOrder();

    if (dlclose(library) != 0) return 2;
    puts("tables cached by 9 threads, threads ended, library unloaded");
    return 0;
}
