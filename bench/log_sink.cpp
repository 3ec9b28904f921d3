// A log call whose destinations are off must cost next to nothing; one that
// goes to standard error must not touch the heap.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "os/Log.h"
#include "os/LogSites.h"

namespace log = quorrel::log;

static void BM_LogSiteDestinationsOff(benchmark::State& state) {
    log::testing::setDestinations(0);
    for (auto _ : state) log::pageListIncreaseCapacityCloneFailed(quorrel::Error::OutOfMemory);
}
BENCHMARK(BM_LogSiteDestinationsOff);

static void BM_LogSiteToStderr(benchmark::State& state) {
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    log::testing::setStderrFd(devnull);
    log::testing::setDestinations(log::destStderr);
    for (auto _ : state) log::pageListIncreaseCapacityCloneFailed(quorrel::Error::OutOfMemory);
    log::testing::setDestinations(0);
    log::testing::setStderrFd(STDERR_FILENO);
    ::close(devnull);
}
BENCHMARK(BM_LogSiteToStderr);

BENCHMARK_MAIN();
