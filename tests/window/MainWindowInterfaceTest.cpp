// The main-window interface before any window exists.
#include "core/ApplicationContext.h"
#include "window/UIContainerMainWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(MainWindowInterface, AFreshObjectHasNoViewsAndItsAttributeDefaults) {
    UIContainerMainWindow* window = UIContainerMainWindow::createObject();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getMainWindowViewPtr(), nullptr);
    EXPECT_EQ(window->getType3WindowViewPtr(), nullptr);
    EXPECT_EQ(window->getIntAttribute(), -1);
    EXPECT_TRUE(window->getBoolAttribute());
    // Both new values differ from the defaults of -1 and true, so a setter that did nothing would
    // be noticed.
    window->setIntAttribute(7);
    window->setBoolAttribute(false);
    EXPECT_EQ(window->getIntAttribute(), 7);
    EXPECT_FALSE(window->getBoolAttribute());
    EXPECT_EQ(window->reservedQuery28(), 0);
    UIContainerMainWindow::deleteObject(window);
    // Deleting null is allowed and does nothing.
    UIContainerMainWindow::deleteObject(nullptr);
}

// The flag lives in the context, not in the window, and follows create and hide even though the
// sign-in view is never shown.
TEST(MainWindowInterface, TheTypeThreeWindowFlagFollowsCreateAndHide) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    UIContainerMainWindow* window = context->getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(context->type3WindowShown);
    window->createType3Window();
    EXPECT_TRUE(context->type3WindowShown);
    window->hideType3SignInView();
    EXPECT_FALSE(context->type3WindowShown);
    // The context is a singleton, so it is destroyed here to keep its state from reaching later
    // tests.
    ApplicationContext::DestroyInstance();
}

} // namespace
