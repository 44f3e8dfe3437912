#include "core/platform/CpuFeatures.h"

#include <cstdlib>

bool cpuHasAvx2()
{
#if defined(__x86_64__)
    // The cpu model may not be filled in yet when this runs among the static constructors.
    static const bool avx2 = [] {
        // Set, the paths for processors without AVX2 run here too (their tests set it).
        if (const char* off = std::getenv("VORNHELM_NO_AVX2"); off && *off && *off != '0')
            return false;
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return avx2;
#else
    return false;
#endif
}
