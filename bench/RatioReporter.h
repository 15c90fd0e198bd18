#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace QuveBench {

// Prints the usual table and keeps each benchmark's CPU time per iteration (the median when
// repetitions are asked for, or the least where a benchmark computes a "min" statistic), by
// name and arguments ("SampleFrame/letterboxed:1"), for the ratios a benchmark prints after its
// table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            const bool median = aggregate && run.aggregate_name == "median";
            const bool least = aggregate && run.aggregate_name == "min";
            if (!run.error_occurred && (single || median || least)) {
                const std::string& args = run.run_name.args;
                const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
                if (least || !fromLeast.contains(name)) {
                    nanoseconds[name] = run.GetAdjustedCPUTime();
                }
                if (least) {
                    fromLeast.insert(name);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Of(const std::string& name) const {
        const auto found = nanoseconds.find(name);
        return found == nanoseconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> nanoseconds;
    std::set<std::string> fromLeast;
};

} // namespace QuveBench
