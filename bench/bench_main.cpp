#include <benchmark/benchmark.h>

#include "data/broken_pipes.h"

// The main of the benchmarks without a window. Some run the simulated service in their own
// process, and it writes to connections the client may have dropped.
int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
