#pragma once

// Whether the processor runs AVX2 instructions. Asked once; safe to call among static constructors.
bool cpuHasAvx2();
