// What the parser keeps between documents and queries (a parser context, XPath
// contexts, compiled queries) must never carry one document or query into the next.
#include "utils/XMLParser.h"

#include "utils/BrennLog.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using BrennUtils::XMLParser;

namespace {

// Per thread, so the workers of the thread test can log their failing queries at the same moment
// without sharing a vector. SetUp and the assertions see the main thread's log only.
thread_local std::vector<std::string> t_log;

// The logger is registered as a bare void*, so the compiler cannot check this signature against
// the one the library calls; a changed parameter would go unnoticed until a call. Text beyond 1023
// characters is cut by vsnprintf.
void recordLog(int, const char*, const char*, const char*, const char*, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    t_log.push_back(text);
}

struct XMLParserReuseTest : ::testing::Test {
    void SetUp() override {
        t_log.clear();
        BrennUtils::SetLogger(reinterpret_cast<void*>(&recordLog), nullptr);
    }
    void TearDown() override { BrennUtils::SetLogger(nullptr, nullptr); }

    static std::string text(XMLParser& parser, const std::string& query) {
        std::string out = "<none>";
        parser.stringValueForXQuery(query, out);
        return out;
    }

};

TEST_F(XMLParserReuseTest, ParsersOnOneThreadAnswerFromTheirOwnDocuments) {
    auto first = std::make_unique<XMLParser>();
    ASSERT_TRUE(first->initWithXMLString("<r><k>1</k><k>2</k></r>"));
    EXPECT_EQ(text(*first, "//k[2]"), "2");

    XMLParser second;
    ASSERT_TRUE(second.initWithXMLString("<r><k>a</k><k>b</k><k>c</k></r>"));
    EXPECT_EQ(text(second, "//k[2]"), "b");
    EXPECT_EQ(text(*first, "//k[2]"), "2");
    first.reset();  // its contexts go back for reuse while second still holds one

    // Same query texts, new document in each round: an answer kept from round 0 would show up as
    // "v0" where round 1 expects "v1".
    for (int round = 0; round < 3; ++round) {
        XMLParser later;
        std::string value = "v" + std::to_string(round);
        ASSERT_TRUE(later.initWithXMLString("<r><k>x</k><k>" + value + "</k></r>"));
        EXPECT_EQ(text(later, "//k[2]"), value);
        EXPECT_EQ(text(later, "//k[last()]"), value);
        int count = 0;
        EXPECT_NE(later.getNodeListForXQuery("//k", &count), nullptr);
        EXPECT_EQ(count, 2);
    }
    // second was open during all the rounds above and must still answer from its own three
    // elements.
    EXPECT_EQ(text(second, "//k[last()]"), "c");
}

TEST_F(XMLParserReuseTest, ManyDistinctQueriesStayCorrect) {
    std::string xml = "<r>";
    // Element number i holds i * 7, so e10 holds 70. No two values are equal, and a query answered
    // with another one's compiled form gives a wrong number.
    for (int i = 0; i < 150; ++i) xml += "<e" + std::to_string(i) + ">" + std::to_string(i * 7) + "</e" + std::to_string(i) + ">";
    xml += "</r>";
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(xml));
    // More texts than are kept compiled, twice over, so that the earliest come back.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 150; ++i) {
            EXPECT_EQ(text(parser, "/r/e" + std::to_string(i)), std::to_string(i * 7)) << i;
        }
    }
}

TEST_F(XMLParserReuseTest, EachFailingQueryReportsItsOwnError) {
    struct Case {
        const char* query;
        const char* error;
    };
    // Failures in compiling, in evaluating, and of the result's type, in turns.
    const Case cases[] = {
        {"//k[", "Invalid expression"},
        {"undefinedFunction()", "Unregistered function"},
        {"//k[", "Invalid expression"},
        {"//x:k", "Undefined namespace prefix"},
        {"count(//k)", "the expression does not select nodes"},
        {"/r/", "Invalid expression"},
        {"undefinedFunction()", "Unregistered function"},
    };
    // One parser serves all the cases, so an error text left over from one query would appear in
    // the next one's log line. The repeated "//k[" comes after a failure of another kind for that
    // reason.
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString("<r><k>1</k></r>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        t_log.clear();
        int count = 0;
        EXPECT_EQ(parser.getNodeListForXQuery(c.query, &count), nullptr);
        // Exactly one line is expected. For "count(//k)" the query compiles and evaluates, but to
        // a number, so the failure is in the type of the result.
        EXPECT_EQ(t_log, std::vector<std::string>{"Node Not found in getNodeListForXQuery for query - " +
                                                  std::string(c.query) + " - err( " + c.error + " )"});
        t_log.clear();
        // A good query right after is untouched by the failure.
        EXPECT_EQ(text(parser, "/r/k"), "1");
        EXPECT_TRUE(t_log.empty());
    }
}

// Text with NUL bytes, whole.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the terminating NUL that the compiler adds, hence N - 1. Without the length,
    // std::string would stop at the first NUL, after one character of "<\0?".
    return std::string(text, N - 1);
}
// The bytes ff fe are the little-endian byte order mark; after it comes <r>x</r> with two bytes to
// a character.
const char kUtf16WithMark[] = "\xff\xfe<\0r\0>\0x\0<\0/\0r\0>\0";
const char kUtf16Declaration[] = "<\0?\0x\0m\0l\0 \0?\0>\0";

TEST_F(XMLParserReuseTest, EachParseStandsAlone) {
    struct Case {
        const char* name;
        std::string xml;
        const char* value;  // of "/r"; nullptr: refused
    };
    // The order matters: refused documents are followed by good ones, so that state left by a
    // failed parse would spoil a case that has to succeed.
    const Case cases[] = {
        {"plain", "<r>one</r>", "one"},
        {"unclosed", "<r>", nullptr},
        {"afterFailure", "<r>two</r>", "two"},
        {"mismatch", "<r></s>", nullptr},
        {"byteOrderMark", "\xef\xbb\xbf<r>Gr\xc3\xbc\xc3\x9f</r>", "Gr\xc3\xbc\xc3\x9f"},
        {"declaredUtf16IsReadAsUtf8", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>three</r>", "three"},
        {"utf16Bytes", bytes(kUtf16WithMark), nullptr},
        {"utf16BytesWithoutMark", bytes(kUtf16Declaration), nullptr},
        {"invalidUtf8", "<r>\xff</r>", nullptr},
        {"tiny", "<r/>", ""},
        {"last", "<r>four</r>", "four"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XMLParser parser;
        EXPECT_EQ(parser.initWithXMLString(c.xml), c.value != nullptr);
        if (c.value) {
            EXPECT_EQ(text(parser, "/r"), c.value);
        }
    }
}

TEST_F(XMLParserReuseTest, ThreadsEachWithTheirOwnParsers) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    // Each worker writes only the element at its own index, so the counters need no lock. They are
    // read after the joins.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < kRounds; ++round) {
                // Unique to thread and round, such as "3-17", so an answer from another thread's
                // document cannot pass as this one's.
                std::string mine = std::to_string(t) + "-" + std::to_string(round);
                XMLParser parser;
                if (!parser.initWithXMLString("<r><k>a</k><k>" + mine + "</k></r>")) {
                    ++wrong[t];
                    // Without a document the queries below would only count the same failure
                    // again.
                    continue;
                }
                std::string out;
                // The same texts on every thread, functions included.
                if (!parser.stringValueForXQuery("//k[last()]", out) || out != mine) ++wrong[t];
                if (!parser.stringValueForXQuery("/r/k[position()=2]", out) || out != mine) ++wrong[t];
                // A query that cannot be compiled must count as no match, and it leaves an error
                // behind just before this thread's next round begins.
                if (parser.nodeExistsXQuery("//k[")) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

} // namespace
