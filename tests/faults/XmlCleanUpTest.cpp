// The XML wrapper when an allocation fails inside it: it answers as for any
// failure, leaves none of the library's blocks behind and never ends the
// process. Each case fails the n-th allocation of the work, for every n.
#include "faults/FailingAllocation.h"
#include "faults/XmlBlocks.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const std::string kWellFormed = "<alert><heading>Disk full</heading><button>OK</button></alert>";

struct Case {
    const char* what;
    std::string document;
    std::string query;  // empty: none
};

// Parses the document and runs the query; false when either fails.
bool parseAndQuery(const Case& c) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(c.document)) return false;
    if (c.query.empty()) return true;
    int count = 0;
    return parser.getNodeListForXQuery(c.query, &count) != nullptr;
}

// The library reports an error for each of these to the handler the wrapper
// sets for the call; the handler's own allocation can be the one that fails.
TEST(CleanUpXml, WhatTheLibraryRejectsLeavesNoBlockOfItsOwnBehind) {
    ASSERT_GE(k3test::liveXmlBlocks(), 0) << "the library does not count its blocks";
    const Case cases[] = {
        {"a document that is not well-formed", "<alert><heading>Disk full</alert>", ""},
        {"a query that does not compile", kWellFormed, "//heading[@id="},
    };
    const Case wellFormed{"", kWellFormed, "//heading"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(parseAndQuery(c));
        const unsigned total = k3test::allocationsOf([&] { parseAndQuery(c); });
        ASSERT_GT(total, 0u);
        for (unsigned n = 1; n <= total; ++n) {
            SCOPED_TRACE(n);
            // This thread's reusable contexts are in place before and after.
            ASSERT_TRUE(parseAndQuery(wellFormed));
            const int before = k3test::liveXmlBlocks();
            k3test::failingAllocation(n, [&] { EXPECT_FALSE(parseAndQuery(c)); });
            ASSERT_TRUE(parseAndQuery(wellFormed));
            EXPECT_EQ(k3test::liveXmlBlocks(), before);
        }
    }
}

// A thread's first parser keeps its query context for the thread's next one:
// that may allocate in the parser's destructor, which must not throw.
TEST(CleanUpXml, AParserGoesQuietlyOnAThreadThatNeverParsedBefore) {
    const Case c{"", kWellFormed, "//heading"};
    unsigned total = 0;
    std::thread([&] { total = k3test::allocationsOf([&] { parseAndQuery(c); }); }).join();
    ASSERT_GT(total, 0u);
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        bool failed = false;
        std::thread([&] { failed = k3test::failingAllocation(n, [&] { parseAndQuery(c); }); }).join();
        EXPECT_TRUE(failed);
    }
}

} // namespace
