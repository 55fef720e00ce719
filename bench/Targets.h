#pragma once
#include <cstdio>
#include <optional>
#include <string>

// Each benchmark's figures against their targets: one line per target ending in "met" or
// "NOT met", and the program's exit code (1 when any target was missed or not measured).
class Targets final {
public:
    // A figure that must stay at or below `limit`.
    bool atMost(const std::string& what, double value, double limit, const char* unit = "")
    {
        return report(what, value, value <= limit, "<=", limit, unit);
    }
    // A figure that must reach at least `limit`.
    bool atLeast(const std::string& what, double value, double limit, const char* unit = "")
    {
        return report(what, value, value >= limit, ">=", limit, unit);
    }
    // A figure that may not have been measured (none counts as missed).
    bool atMost(const std::string& what, std::optional<double> value, double limit, const char* unit = "")
    {
        if (value)
            return atMost(what, *value, limit, unit);
        unmeasured(what);
        return false;
    }
    // A target that could not be measured counts as missed.
    void unmeasured(const std::string& what)
    {
        std::printf("%s: not measured: NOT met\n", what.c_str());
        missed = true;
    }
    [[nodiscard]] int exitCode() const { return missed ? 1 : 0; }

private:
    bool report(const std::string& what, double value, bool met, const char* relation, double limit, const char* unit)
    {
        std::printf("%s: %.2f%s (target %s %g%s): %s\n", what.c_str(), value, unit, relation, limit, unit,
                    met ? "met" : "NOT met");
        std::fflush(stdout);
        missed = missed || !met;
        return met;
    }
    bool missed = false;
};
