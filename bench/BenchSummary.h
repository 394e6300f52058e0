#pragma once

// The console reporter of the benchmark programs, which also keeps each
// benchmark's figures for the closing "summary:" lines: the "mean" aggregate
// when repetitions give one, else the mean of the runs.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tavik::bench {

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    // Tabular when piped, so that scripts can read the rows.
    SummaryReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular)
    { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const std::string &name = run.run_name.function_name;
            record(name, std::string(), run, run.GetAdjustedRealTime());
            if (run.run_type == Run::RT_Iteration && !run.run_name.args.empty())
                recordBySize(name, run);
            for (const auto &[counterName, counter] : run.counters)
                record(name, counterName, run, counter.value);
        }
    }

    // Real time per iteration in the benchmark's own unit; 0 when it did
    // not run.
    double realTime(const std::string &benchmark) const { return figure(benchmark, std::string()); }

    // A counter's value (a rate such as "bytes_per_second" per second); 0
    // when the benchmark did not run or has no such counter.
    double counter(const std::string &benchmark, const std::string &name) const
    {
        return figure(benchmark, name);
    }

    // Nanoseconds per iteration of each size a benchmark ran at (its first
    // argument), smallest size first; empty when it did not run.
    std::vector<std::pair<long long, double>> nanosecondsBySize(const std::string &benchmark) const
    {
        std::vector<std::pair<long long, double>> figures;
        const auto found = m_bySize.find(benchmark);
        if (found == m_bySize.end())
            return figures;
        for (const auto &[size, f] : found->second)
            figures.emplace_back(size, f.sum / f.count);
        return figures;
    }

private:
    struct Figure
    {
        double sum = 0;
        int count = 0;
        double mean = 0;
    };

    void record(const std::string &benchmark, const std::string &name, const Run &run, double value)
    {
        Figure &f = m_figures[{ benchmark, name }];
        if (run.run_type == Run::RT_Iteration) {
            f.sum += value;
            ++f.count;
        } else if (run.aggregate_name == "mean") {
            f.mean = value;
        }
    }

    void recordBySize(const std::string &benchmark, const Run &run)
    {
        // "16384" or "16384/2": the first argument is the size.
        const long long size = std::atoll(run.run_name.args.c_str());
        const double nanoseconds
            = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Figure &f = m_bySize[benchmark][size];
        f.sum += nanoseconds;
        ++f.count;
    }

    double figure(const std::string &benchmark, const std::string &name) const
    {
        const auto found = m_figures.find({ benchmark, name });
        if (found == m_figures.end())
            return 0;
        const Figure &f = found->second;
        return f.mean > 0 ? f.mean : f.count ? f.sum / f.count : 0;
    }

    // By benchmark and counter name; the empty name is the real time.
    std::map<std::pair<std::string, std::string>, Figure> m_figures;
    std::map<std::string, std::map<long long, Figure>> m_bySize;
};

} // namespace tavik::bench
