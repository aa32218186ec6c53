// docs/messages.md describes every inbound message under the workflow the
// dispatcher table puts it in; this keeps the two from drifting apart.
#include "core/MessageHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Listing = std::vector<std::pair<std::string, std::string>>;  // workflow, message name

std::filesystem::path sourceRoot() { return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path(); }

std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The table's names in order, each under the comment line that heads its group
// (without a trailing folder note such as " (window/)").
Listing tableListing() {
    const std::regex start(R"(kHandlerTable\[\]\s*=\s*\{)");
    const std::regex group(R"(^\s*//\s*(.*?)(\s+\([a-z]+/\))?\s*$)");
    // A line still commented out is an entry all the same.
    const std::regex entry(R"re(^\s*(?://\s*)?\{"([^"]+)",)re");
    Listing out;
    bool inTable = false;
    std::string current;
    for (const std::string& line : linesOf(sourceRoot() / "core" / "MessageHandler.cpp")) {
        std::smatch match;
        if (!inTable) {
            inTable = std::regex_search(line, start);
        } else if (line.find("{nullptr, nullptr}") != std::string::npos) {
            break;
        } else if (std::regex_search(line, match, entry)) {
            out.emplace_back(current, match[1]);
        } else if (std::regex_match(line, match, group)) {
            current = match[1];
        }
    }
    return out;
}

// The doc's "### `Name`" headings in order, each under its "## " section.
Listing docListing() {
    const std::regex section(R"(^## (.+?)\s*$)");
    const std::regex heading(R"(^### `([^`]+)`\s*$)");
    Listing out;
    std::string current;
    for (const std::string& line : linesOf(sourceRoot() / "docs" / "messages.md")) {
        std::smatch match;
        if (std::regex_match(line, match, section)) {
            current = match[1];
        } else if (std::regex_match(line, match, heading)) {
            out.emplace_back(current, match[1]);
        }
    }
    return out;
}

TEST(MessagesDoc, DescribesEveryTableNameUnderItsWorkflowInTableOrder) {
    const Listing table = tableListing();
    ASSERT_EQ(table.size(), 146u);
    const Listing doc = docListing();
    ASSERT_FALSE(doc.empty()) << "docs/messages.md has no message headings";
    EXPECT_EQ(doc, table);

    // And the table is what the dispatcher really binds.
    MessageHandler handler;
    const std::vector<std::string> bound = handler.names();
    std::set<std::string> documented;
    for (const auto& [workflow, name] : doc) documented.insert(name);
    EXPECT_EQ(documented, std::set<std::string>(bound.begin(), bound.end()));
}

} // namespace
