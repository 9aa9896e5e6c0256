// Benchmark programs whose figures are ratios of two runs (a speed-up, an overhead). This machine
// shares its memory bandwidth and its speed drifts by tens of percent over minutes, so such runs
// go as interleaved repetitions and only their medians are compared.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tsr::bench {

// Adds the "fastest" aggregate: the repetition least disturbed by whatever else the machine ran.
// Use as ->Apply(withFastest).
inline void withFastest(benchmark::internal::Benchmark* bench) {
    bench->ComputeStatistics("fastest",
                                    [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Collects aggregates by name ("median", "fastest"), each by run name with the aggregate's
// suffix; a subclass prints its comparison in Finalize.
class AggregateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.aggregate_name.empty()) aggregates_[run.aggregate_name][run.benchmark_name()] = run;
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    // Empty when no run had that aggregate.
    const std::map<std::string, Run>& aggregate(const std::string& name) const {
        static const std::map<std::string, Run> none;
        const auto found = aggregates_.find(name);
        return found == aggregates_.end() ? none : found->second;
    }

private:
    std::map<std::string, std::map<std::string, Run>> aggregates_;
};

// Runs every registered benchmark as nine interleaved repetitions, reporting aggregates only;
// the same flags on the command line override these defaults.
inline int runInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions.data(), interleaving.data(), aggregates.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace tsr::bench
