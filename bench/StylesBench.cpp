// Loading and looking up style sheets. Run by hand: build/k3bench --benchmark_filter=Styles
#include "styles/IniStylesManager.h"

#include <benchmark/benchmark.h>

#include <map>
#include <sstream>
#include <string>

namespace {

// sections sections of 20 entries each: plain values, references within and
// across sections, font sizes and one include per section.
std::string makeSheet(int sections) {
    // The targets of the colour references in the sections below, so a lookup that follows one
    // ends at a plain value here.
    std::string sheet = "[Colors]\nAccent=#FF8000\nText=#4B4B4B\n";
    for (int s = 0; s < sections; ++s) {
        std::string name = "Section" + std::to_string(s);
        sheet += "[" + name + "]\n";
        // Section0 includes nothing and each later section includes the one before it, so
        // Section99 stands at the end of a chain of 99 includes.
        if (s > 0) sheet += "$Include=Section" + std::to_string(s - 1) + "\n";
        sheet += "FontHeight=12.5\nFontFace=Helvetica Neue\nTextColor=$[Colors].Text\n";
        // A reference to a key of the same section that is itself a reference: UrlTextColor leads
        // to Accent, then to Accent in [Colors], which is #FF8000.
        sheet += "UrlTextColor=$Accent\nAccent=$[Colors].Accent\n";
        // These 15 and the five entries above make the 20; the include line comes on top.
        for (int k = 0; k < 15; ++k) {
            sheet += "Key" + std::to_string(k) + " = value " + std::to_string(k) + "\n";
        }
    }
    return sheet;
}

void StylesParse(benchmark::State& state) {
    std::string sheet = makeSheet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new manager in each round, so every parse starts with nothing loaded. Its destruction
        // is timed too.
        IniStylesManager styles;
        benchmark::DoNotOptimize(styles.loadStylesFromText(sheet));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sheet.size()));
}
BENCHMARK(StylesParse)->Arg(10)->Arg(100)->Arg(1000);

// The plain calls the parse rests on: the text split into lines and each line
// into key and value, into a map per section.
void StylesParsePlainCalls(benchmark::State& state) {
    std::string sheet = makeSheet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::map<std::string, std::map<std::string, std::string>> sections;
        // The pointer stays valid while sections are added, since std::map does not move its
        // elements on insertion. Lines before the first header would land under the empty name.
        std::map<std::string, std::string>* current = &sections[""];
        std::istringstream lines(sheet);
        std::string line;
        // Nothing is trimmed or resolved: "Key0 = value 0" is stored as key "Key0 " with value "
        // value 0", and headers keep their brackets.
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] == '[') {
                current = &sections[line];
            } else if (const size_t eq = line.find('='); eq != std::string::npos) {
                (*current)[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        benchmark::DoNotOptimize(sections);
    }
    // Total bytes over all rounds give a rate that can be compared with StylesParse and between
    // sheet sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sheet.size()));
}
BENCHMARK(StylesParsePlainCalls)->Arg(10)->Arg(100)->Arg(1000);

void StylesFindKey(benchmark::State& state) {
    IniStylesManager styles;
    styles.loadStylesFromText(makeSheet(100));
    std::string value;
    for (auto _ : state) {
        // The key is set in Section57 itself, not only in a section it includes.
        benchmark::DoNotOptimize(styles.FindKeyInSection("[Section57]", "UrlTextColor", value));
    }
}
BENCHMARK(StylesFindKey);

void StylesMergedView(benchmark::State& state) {
    IniStylesManager styles;
    styles.loadStylesFromText(makeSheet(100));
    // 0 is the section without an include, 99 the one with the longest chain, so the two runs show
    // what the chain costs.
    std::string section = "[Section" + std::to_string(state.range(0)) + "]";
    for (auto _ : state) {
        KeyValueMap<std::string, std::string> out;
        benchmark::DoNotOptimize(styles.getMapForSection(section, out));
    }
}
BENCHMARK(StylesMergedView)->Arg(0)->Arg(99);

} // namespace
