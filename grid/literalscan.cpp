/*
 * Decides whether batch literal scans use AVX2: the CPU is checked once, and grid_scan_narrow on
 * every call.
 */
#include "grid/literalscan.h"

bool grid_scan_narrow = false;

namespace gridscan {

bool WideScan() {
#if defined(LITERAL_SCAN_WIDE)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2 && !grid_scan_narrow;
#else
    return false;
#endif
}

} // namespace gridscan
