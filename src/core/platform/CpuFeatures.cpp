#include "core/platform/CpuFeatures.h"

bool cpuHasAvx2()
{
#if defined(__x86_64__)
    // The cpu model may not be filled in yet when this runs among the static constructors.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return avx2;
#else
    return false;
#endif
}
