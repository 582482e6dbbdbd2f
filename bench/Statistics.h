#pragma once

// What the benchmarks share: the figures Google Benchmark does not compute over the repetitions
// by itself, its flags as these benchmarks want them unless the command line says otherwise, and
// the counts their own options take.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// The value below which a fraction Q of the sample lies (nearest rank), 0 for no sample.
inline double Quantile(std::vector<double> Sample, double Q) {
    if (Sample.empty()) {
        return 0;
    }
    std::sort(Sample.begin(), Sample.end());
    const double rank = std::ceil(Q * static_cast<double>(Sample.size()));
    const auto index = static_cast<std::size_t>(std::max(1.0, rank)) - 1;
    return Sample[std::min(index, Sample.size() - 1)];
}

// Over the repetitions of B, of its time and of each of its counters: p95, p99, max, and the sum
// (of a counter that is 1 for a repetition that is to be counted, the count).
inline benchmark::internal::Benchmark* WithOrderStatistics(benchmark::internal::Benchmark* B) {
    return B
        ->ComputeStatistics("p95", [](const std::vector<double>& v) { return Quantile(v, 0.95); })
        ->ComputeStatistics("p99", [](const std::vector<double>& v) { return Quantile(v, 0.99); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return Quantile(v, 1); })
        ->ComputeStatistics("sum", [](const std::vector<double>& v) {
            double sum = 0;
            for (const double x : v) {
                sum += x;
            }
            return sum;
        });
}

// Google Benchmark's flags: Defaults first, so that any of them on the command line wins, then
// the command line. Returns false (having printed why) for an unknown argument.
inline bool InitializeBenchmark(int argc, char** argv, std::vector<std::string> Defaults) {
    std::vector<char*> args{argv[0]};
    for (std::string& flag : Defaults) {
        args.push_back(flag.data());
    }
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// A whole number on the command line; anything else is told as such.
inline int Count(const std::string& Text) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(Text, &used);
    } catch (const std::logic_error&) {
        used = 0;
    }
    if (used == 0 || used != Text.size()) {
        throw std::runtime_error("not a whole number: " + Text);
    }
    return value;
}

} // namespace bench
