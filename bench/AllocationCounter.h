#pragma once

namespace bench {

// Heap allocations made by this process so far, through malloc and its relatives or through
// operator new, by any library or module in it. Frees are not counted.
long AllocationCount() noexcept;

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
