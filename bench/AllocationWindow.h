#pragma once

#include "AllocationCounter.h"

namespace bench {

using testing_support::AllocationCount;

// Counts the allocations made between its construction and a call of PerEvaluation.
class AllocationWindow {
public:
    AllocationWindow() noexcept : start(AllocationCount()) {}
    double PerEvaluation(double evaluations) const noexcept {
        return evaluations > 0 ? static_cast<double>(AllocationCount() - start) / evaluations : 0.0;
    }

private:
    long start;
};

} // namespace bench
