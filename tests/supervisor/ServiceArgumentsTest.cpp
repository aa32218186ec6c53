/*
 * Checks how the children of a command-line XML become "--name=value" arguments, sorted by name
 * and appended to those already in the vector.
 */
#include "core/K3ContainerCommonUtils.h"

#include <gtest/gtest.h>

using K3ContainerCommonUtils::getArgumentVectorFromCommandLineXml;

TEST(ServiceArguments, ChildrenInByteOrderWithoutTheApplicationIdentity) {
    struct Case {
        std::string xml;
        std::vector<std::string> excluded;
        std::vector<std::string> expected;
    };
    // Uppercase sorts before lowercase, and the first of two equal names wins. Exclusion compares
    // the whole argument: --a=1 is dropped, but --b=3 does not match b's value 2. Empty or
    // malformed XML adds nothing and still succeeds.
    const Case cases[] = {
        {"<c><appID>a</appID><zeta>z</zeta><alpha>1</alpha><instance>i</instance></c>", {}, {"--alpha=1", "--zeta=z"}},
        {"<c><Zed>1</Zed><alpha/><appVersion>2</appVersion></c>", {}, {"--Zed=1", "--alpha="}},
        {"<c><x>first</x><x>second</x></c>", {}, {"--x=first"}},
        {"<c><a>1</a><b>2</b></c>", {"--a=1", "--b=3"}, {"--b=2"}},
        {"<c><p>a b;rm -rf /</p></c>", {}, {"--p=a b;rm -rf /"}},
        {"", {}, {}},
        {"<unclosed>", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"kept"};
        EXPECT_TRUE(getArgumentVectorFromCommandLineXml(c.xml, args, c.excluded)) << c.xml;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(args, expected) << c.xml;
    }
}
