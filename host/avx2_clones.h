// A hot function built twice, for processors with AVX2 and for the rest, the one to run
// chosen as the program loads (an ifunc): the same arithmetic (the build allows no fused
// products), in three-operand instructions that need no register zeroed first. Not under
// ThreadSanitizer, whose runtime is not yet up when the choice is made.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ALSO_FOR_AVX2
#else
#define ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
