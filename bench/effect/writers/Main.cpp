// The Stripe and Model writers against hand loops writing the same bytes (StripeBench.cpp,
// ModelBench.cpp). Each hand loop is checked byte for byte against its writer before it runs.

#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
