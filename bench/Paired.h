#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "AllocationWindow.h"

namespace bench {

// Batches kept per run for the medians; later batches are timed but not kept.
constexpr std::size_t kKeptBatches = 1 << 15;

inline double Median(std::vector<double>& values) {
    if (values.empty())
        return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

template <class Evaluate> double TimeBatch(int batch, Evaluate& evaluate) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < batch; ++i)
        evaluate();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Measures `ours` side by side with each baseline. Every iteration times one batch of ours,
// which is the row's (manual) time, then one batch of each baseline in turn, calling `between`
// after every batch, outside all timing. A batch of ours and the batches of the baselines right
// after it saw the machine in the same state, so the ratio of each such pair is not moved by a
// machine that speeds up or slows down for seconds at a time, as shared ones do.
//
// Counters, per evaluation: ns_per_eval (median batch of ours), <name>_ns (median batch of the
// baseline), ratio_vs_<name> (median of the pairs' ratios, ours over baseline), and
// allocs_per_eval (the heap allocations of ours alone, after the warm-up).
template <class Between, class Ours, class... Baselines>
void RunPaired(benchmark::State& state, int batch, int warmUpBatches,
               const std::array<const char*, sizeof...(Baselines)>& names, Between between,
               Ours ours, Baselines... baselines) {
    constexpr std::size_t kBaselines = sizeof...(Baselines);
    for (int i = 0; i < warmUpBatches; ++i) {
        TimeBatch(batch, ours);
        between();
        (((void)TimeBatch(batch, baselines), between()), ...);
    }

    // Reserved before anything is counted.
    std::vector<double> oursSeconds;
    std::array<std::vector<double>, kBaselines> baselineSeconds;
    std::array<std::vector<double>, kBaselines> ratios;
    oursSeconds.reserve(kKeptBatches);
    for (std::size_t k = 0; k < kBaselines; ++k) {
        baselineSeconds[k].reserve(kKeptBatches);
        ratios[k].reserve(kKeptBatches);
    }

    long oursAllocations = 0;
    for (auto _ : state) {
        const long before = AllocationCount();
        const double seconds = TimeBatch(batch, ours);
        oursAllocations += AllocationCount() - before;
        state.SetIterationTime(seconds);
        between();
        const bool keep = oursSeconds.size() < kKeptBatches;
        if (keep)
            oursSeconds.push_back(seconds);
        std::size_t k = 0;
        [[maybe_unused]] auto runBaseline = [&](auto& baseline) {
            const double baselineTime = TimeBatch(batch, baseline);
            between();
            if (keep) {
                baselineSeconds[k].push_back(baselineTime);
                ratios[k].push_back(seconds / baselineTime);
            }
            ++k;
        };
        (runBaseline(baselines), ...);
    }

    const double evaluations = static_cast<double>(state.iterations()) * batch;
    state.counters["allocs_per_eval"] =
        evaluations > 0 ? static_cast<double>(oursAllocations) / evaluations : 0.0;
    state.counters["ns_per_eval"] = Median(oursSeconds) * 1e9 / batch;
    for (std::size_t k = 0; k < kBaselines; ++k) {
        state.counters[std::string(names[k]) + "_ns"] = Median(baselineSeconds[k]) * 1e9 / batch;
        state.counters[std::string("ratio_vs_") + names[k]] = Median(ratios[k]);
    }
}

} // namespace bench
