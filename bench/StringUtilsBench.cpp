// Hot string helpers: addresses and numbers written into every payload, the
// splits of version and query text, and the process-name regular expression.
#include "utils/StringUtils.h"

#include <benchmark/benchmark.h>

#include <vector>

// One local's address is formatted in every round, into a string declared outside the loop so its
// buffer can be reused between rounds.
static void BM_PtrToNativeStr(benchmark::State& state) {
    int local = 0;
    std::string out;
    for (auto _ : state) {
        StringUtils::PtrToNativeStr(&local, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PtrToNativeStr);

// Each round goes from number to text and back, so the time is the sum of both conversions.
// 123456789 fits a 32-bit int.
static void BM_IntRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = StringUtils::IntToNativeString(123456789);
        benchmark::DoNotOptimize(StringUtils::NativeStringToInt(text));
    }
}
BENCHMARK(BM_IntRoundTrip);

// Four separators give five pairs, from "a=1" (3 characters) up to "eeeee=55555" (11).
static void BM_SplitStrings(benchmark::State& state) {
    const std::string query = "a=1&bb=22&ccc=333&dddd=4444&eeeee=55555";
    std::vector<std::string> pieces;
    for (auto _ : state) benchmark::DoNotOptimize(StringUtils::SplitStrings(pieces, query, "&"));
}
BENCHMARK(BM_SplitStrings);

static void BM_Replace(benchmark::State& state) {
    for (auto _ : state) {
        // Built anew in each round because Replace edits it in place: the four "BL" would be gone
        // after the first. The time therefore includes making the string.
        std::string text = "K3Container_BL/BL/some/BL/path/BL";
        StringUtils::Replace(text, "BL", "UI");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_Replace);

static void BM_Trim(benchmark::State& state) {
    const std::string text = " \t  value with spaces \r\n";
    for (auto _ : state) benchmark::DoNotOptimize(StringUtils::Trim(text, " \t\r\n"));
}
BENCHMARK(BM_Trim);

// The second part decides: 15 is above 9 as a number, though "15" sorts before "9" as text.
static void BM_CompareVersions(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(StringUtils::CompareNumericalVersionStrings("10.15.7", "10.9.12"));
}
BENCHMARK(BM_CompareVersions);

static void BM_MatchRegularExpression(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(StringUtils::MatchRegularExpression(
            "^Orbel Desktop Service$", "Orbel Desktop Service", false));
}
BENCHMARK(BM_MatchRegularExpression);
