/*
 * Builds three window trees in code and offers them through the registry under fixed names. Each
 * builder creates its objects, links them to one another and returns them in a NibContents whose
 * outlets are found by string key, so a renamed key must change in whatever looks it up. The owner
 * passed in becomes the delegate just where it implements the matching interface. Registration and
 * removal use the same three names and must stay in step.
 */
#include "window/MainWindowNibs.h"

#include "kit/KORColoredView.h"
#include "platform/Menu.h"
#include "platform/Nib.h"
#include "platform/Window.h"

#include <memory>

using namespace k3platform;

namespace {

constexpr double kMainWindowWidth = 400.0;
constexpr double kMainContentHeight = 758.0;
// One point taller than the window's content height of 758; the content view and the web view's
// host both start at this height.
constexpr double kCompleteViewHeight = 759.0;
constexpr double kType3Width = 480.0;
constexpr double kType3Height = 640.0;

NibContents buildMainWindow(Object* owner) {
    NibContents nib;
    auto window = std::make_shared<Window>(makeRect(520, 60, kMainWindowWidth, kMainContentHeight), kWindowStyleDefault);
    // The cast gives null for a null owner or one of another type, and the window then simply has
    // no delegate, so the tree can be built without a controller.
    if (auto* delegate = dynamic_cast<WindowDelegate*>(owner)) window->setDelegate(delegate);

    auto complete = KORColoredView::fromNib(makeRect(0, 0, kMainWindowWidth, kCompleteViewHeight));
    complete->setIdentifier("completeContentView");
    complete->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    auto html = std::make_shared<View>(makeRect(0, 0, kMainWindowWidth, kCompleteViewHeight));
    html->setIdentifier("htmlView");
    html->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    complete->addSubview(html);
    // The nesting is window content view, then complete, then html; both inner views have flexible
    // width and height so that they follow the window when it is resized.
    window->contentView()->addSubview(complete);

    auto controller = std::make_shared<ViewController>(complete);

    auto menu = std::make_shared<Menu>("Settings");
    // refreshSettingsMenu keeps index 0 and removes what follows, so without this row the first
    // real entry would survive each refresh.
    menu->addItem("");  // the fixed first item: the title row of a pull-down menu
    if (auto* delegate = dynamic_cast<MenuDelegate*>(owner)) menu->setDelegate(delegate);

    nib.outlets["window"] = window;
    nib.outlets["completeContentView"] = complete;
    nib.outlets["completeContentViewController"] = controller;
    nib.outlets["htmlView"] = html;
    nib.outlets["windowCtxMenu"] = menu;
    return nib;
}

// The owner is not used: no object in this tree takes a delegate.
NibContents buildType3View(Object*) {
    NibContents nib;
    auto view = std::make_shared<View>(makeRect(0, 0, kType3Width, kType3Height));
    view->setIdentifier("type3View");
    view->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    auto controller = std::make_shared<ViewController>(view);
    controller->setClassName("IDXType3ViewController");
    nib.outlets["view"] = view;
    nib.outlets["viewController"] = controller;
    return nib;
}

NibContents buildType3Window(Object* owner) {
    NibContents nib;
    auto window = std::make_shared<Window>(makeRect(480, 130, kType3Width, kType3Height),
                                           kWindowStyleTitled | kWindowStyleClosable);
    if (auto* delegate = dynamic_cast<WindowDelegate*>(owner)) window->setDelegate(delegate);
    nib.outlets["window"] = window;
    return nib;
}

} // namespace

NibContents buildMainWindowNib(Object* owner) { return buildMainWindow(owner); }

void registerMainWindowNibs() {
    if (!NibRegistry::has("k3MainWindow")) NibRegistry::registerNib("k3MainWindow", buildMainWindow);
    if (!NibRegistry::has("IDXType3View")) NibRegistry::registerNib("IDXType3View", buildType3View);
    if (!NibRegistry::has("IDXType3Window")) NibRegistry::registerNib("IDXType3Window", buildType3Window);
}

void unregisterMainWindowNibs() {
    // Removal goes by name alone, so it also takes out a builder that was registered before
    // registerMainWindowNibs ran and was kept by it.
    NibRegistry::unregisterNib("k3MainWindow");
    NibRegistry::unregisterNib("IDXType3View");
    NibRegistry::unregisterNib("IDXType3Window");
}
