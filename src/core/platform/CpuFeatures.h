#pragma once

// Whether the processor runs AVX2 instructions. Asked once; safe to call among static constructors.
// VORNHELM_NO_AVX2=1 in the environment says no, for testing the other paths.
bool cpuHasAvx2();
