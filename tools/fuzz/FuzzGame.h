#pragma once
// For the fuzz targets built with the project's compiler and linked to the game's libraries:
// libFuzzer only drives them. Their edge counters come from GCC's -fsanitize-coverage=trace-pc on
// the sources under test, folded here into counters libFuzzer reads. Included by one file of each
// target.
#include <cstdint>
#include <string>

#include "game/model/QVRecordClasses.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "qv/build_paths.h"

__attribute__((section("__libfuzzer_extra_counters"))) static std::uint8_t gEdges[1 << 16];

extern "C" void __sanitizer_cov_trace_pc() {
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    std::uint8_t& c = gEdges[(pc ^ (pc >> 16)) & 0xffff];
    if (c != 255) ++c;
}

// GCC also traces floating-point comparisons, which libFuzzer has no use for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

template <class T>
void fuzzUse(const T& value) {
    // Keeps the query from being optimised away.
    asm volatile("" : : "r"(&value) : "memory");
}

// What every such target sets up first: no log lines, the checkout's bundle, the record classes.
inline void fuzzGameSetUp() {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    platform::Bundle::setMainRoot(qv::build::kBundleDir);
    qvRegisterRecordClasses();
}
