/*
 * Tests the text form of pointers in both directions, and the lookup that turns such text back
 * into an object only while that object is alive and of the requested type.
 */
#include "platform/Object.h"
#include "platform/View.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <memory>

using namespace k3platform;

TEST(PointerText, WritesLowerCaseHexWithNullAsZero) {
    EXPECT_EQ(pointerToText(nullptr), "0x0");
    EXPECT_EQ(pointerToText(reinterpret_cast<const void*>(0xABCDEFu)), "0xabcdef");
}

TEST(PointerText, ParsesHexAndDecimalAndRejectsTheRest) {
    struct Case {
        const char* text;
        uintptr_t value;
    } cases[] = {
        {"0x1f", 0x1f}, {"0X1F", 0x1f}, {"31", 31}, {"0x0", 0}, {"", 0}, {"0x", 0}, {"zz", 0}, {"0x1g", 0}, {"-5", 0},
        {"12 ", 0},
    };
    // The whole text must be a number. "0x1g" gives 0 and not 1, and a sign or a trailing space is
    // refused as well.
    for (const auto& c : cases) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointerFromText(c.text)), c.value) << c.text;
    }
}

TEST(PointerText, MapsOnlyLiveObjectsBack) {
    std::string text;
    {
        auto view = std::make_shared<View>(makeRect(0, 0, 10, 10), "KORColoredView");
        text = view->pointerText();
        ASSERT_EQ(liveObjectForText(text), view.get());
        EXPECT_EQ(liveObjectAs<View>(text), view.get());
        EXPECT_EQ(liveObjectAs<Window>(text), nullptr);  // alive, but of another kind
    }
    // The text still parses to an address, but the object has left the register of live ones.
    EXPECT_EQ(liveObjectForText(text), nullptr);  // destroyed: never handed out again
    int notAnObject = 0;
    // A valid address is not enough: this one points at an int that was never registered.
    EXPECT_EQ(liveObjectForText(pointerToText(&notAnObject)), nullptr);
    EXPECT_EQ(liveObjectForText("0x0"), nullptr);
    EXPECT_EQ(liveObjectForText("garbage"), nullptr);
}
