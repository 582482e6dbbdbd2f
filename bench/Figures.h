#pragma once

// Order statistics of a sample, and the flat JSON object of named figures that the whole
// program's measurement from outside writes and report.py merges with the others. The
// benchmarks of our own code take the statistics over their repetitions (Statistics.h).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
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

inline double Median(const std::vector<double>& Sample) {
    return Quantile(Sample, 0.5);
}

class TFigures {
public:
    void Set(const std::string& Key, double Value) { values_[Key] = Value; }

    // Writes {"key": number, ...}; throws std::runtime_error when the file cannot be written.
    void Write(const std::string& Path) const {
        std::FILE* file = std::fopen(Path.c_str(), "w");
        if (!file) {
            throw std::runtime_error("cannot write " + Path);
        }
        std::fputs("{\n", file);
        std::size_t left = values_.size();
        for (const auto& [key, value] : values_) {
            if (!std::isfinite(value)) {
                std::fclose(file);
                throw std::runtime_error(key + " is not a number");
            }
            std::fprintf(file, "  \"%s\": %.3f%s\n", key.c_str(), value, --left ? "," : "");
        }
        std::fputs("}\n", file);
        if (std::fclose(file) != 0) {
            throw std::runtime_error("cannot write " + Path);
        }
    }

private:
    std::map<std::string, double> values_;
};

} // namespace bench
