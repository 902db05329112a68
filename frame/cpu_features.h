#pragma once

// Whether this processor runs the AVX2 row functions.
inline bool CpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
