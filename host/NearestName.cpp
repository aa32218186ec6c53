/*
 * Finds the closest candidate by computing the edit distance from the lowercased name to each
 * lowercased candidate, and returns that candidate in its own spelling.
 */
#include "host/NearestName.h"

#include <algorithm>
#include <cctype>

namespace k3host {
namespace {
std::string lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Insertions, deletions and substitutions that turn a into b.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value at j - 1, which the single row has already overwritten
        // when it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}
} // namespace

std::string nearestName(const std::string& name, const std::vector<std::string>& names) {
    const std::string wanted = lower(name);
    // "quti" has 4 letters, so 2 edits are allowed, and "quit" at distance 2 is accepted.
    const size_t allowed = std::max<size_t>(2, wanted.size() / 3);
    std::string best;
    size_t bestDistance = allowed + 1;
    for (const std::string& candidate : names) {
        const size_t distance = editDistance(wanted, lower(candidate));
        // Strictly less, so the first candidate wins a tie.
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace k3host
