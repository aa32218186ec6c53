// The error-list window, asked for through processMessage: its layout rules,
// the link and row clicks and the Done and Cancel answers.
#include "support/HostHarness.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/ModalScript.h"
#include "platform/Nib.h"
#include "platform/ScreenDump.h"
#include "platform/TableView.h"
#include "platform/Testing.h"
#include "platform/UserActions.h"
#include "platform/Window.h"
#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace k3platform;

namespace {

struct Row {
    std::string heading, subHeading, linkText, context, onAction;
};

std::string listXml(const std::string& type, const std::string& heading, const std::string& ok,
                    const std::string& cancel, const std::string& linkText, const std::string& context,
                    const std::string& onAction, const std::string& applet, const std::vector<Row>& rows) {
    std::string xml = "<AlertWithList><type>" + type + "</type><heading>" + heading +
                      "</heading><subHeading>Open each file to retry.</subHeading><okText>" + ok +
                      "</okText><cancelText>" + cancel + "</cancelText><linkText>" + linkText +
                      "</linkText><context>" + context + "</context><onActionMessage>" + onAction +
                      "</onActionMessage><ActionReceiverClientInfo><id>" + applet +
                      "</id><version>1.0</version><instanceId/></ActionReceiverClientInfo><messages>";
    for (const Row& r : rows) {
        xml += "<message><heading>" + r.heading + "</heading><subHeading>" + r.subHeading + "</subHeading><linkText>" +
               r.linkText + "</linkText><context>" + r.context + "</context><onActionMessage>" + r.onAction +
               "</onActionMessage></message>";
    }
    return xml + "</messages></AlertWithList>";
}

// The first row has no link text and the other two have one, which is what decides whether a row
// answers a click. Each row has its own context and message, so an answer can be traced back to
// its row.
const std::vector<Row> kRows = {{"a.dat", "Locked", "", "r1", "OnRow1"},
                                {"b.dat", "Too large", "Details", "r2", "OnRow2"},
                                {"c.dat", "Offline", "Retry", "r3", "OnRow3"}};

// The visible error-list windows, front to back.
std::vector<Window*> listWindows() {
    // The order of the window system is kept, so index 0 is the frontmost list window. The
    // pointers are for use while the window exists; the modal tests use them inside a script step.
    std::vector<Window*> out;
    for (Window* w : Window::orderedWindows())
        if (w->className() == "K3UnifiedErrorListWindow") out.push_back(w);
    return out;
}

// Gives null when there is no window, when no view has the identifier, or when the view is of
// another type, so one null check covers all three.
template <class T>
T* part(Window* w, const std::string& id) {
    return w ? dynamic_cast<T*>(w->contentView()->findViewWithIdentifier(id)) : nullptr;
}

// Starts a host with two applets that can receive answers. Each test sends ShowAlertWithList,
// works the window directly when it floats or through a ModalScript when it is modal, and then
// reads what the applets and K3Container_BL received.
class ErrorListWindowBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        resetWindowSystem();
        // The list of opened addresses is compared as a whole later on, so it has to start empty.
        Workspace::reset();
        ModalSessions::setFailureHandler([](const std::string& what) { ADD_FAILURE() << "modal session: " << what; });
        ASSERT_TRUE(h.started()) << h.host().error();
        // The window takes its link text and the address behind it from these two keys, not from
        // the linkText of the message.
        h.host().localisation().setText("$$$/TSRC/GetHelp", "Get help");
        h.host().localisation().setText("$$$/TSRC/goContactCustomerSupport", "https://support.example.com/contact");
        // Two receivers make it possible to see that an answer went to the right applet and not to
        // the other.
        for (const char* id : {"AppA", "AppB"}) h.host().add(std::make_unique<k3host::StandIn>("Applet", id, "1.0"));
    }
    void TearDown() override {
        ModalSessions::setFailureHandler(nullptr);
        resetWindowSystem();
    }
    // Static, since it is called to initialise h while the fixture is still under construction.
    static k3test::HarnessOptions quiet() {
        k3test::HarnessOptions o;
        o.serviceHub = false;
        return o;
    }
    // Pumps first so that answers still in the queue are counted. The list is cumulative: it grows
    // through a test until clearReceived is called, which is why the expected sizes below go 1, 2,
    // 3.
    std::vector<k3host::HostMessage> received(const std::string& applet) {
        h.pump();
        return h.standIn(applet).received();
    }
    k3test::HostHarness h{quiet()};
};

TEST_F(ErrorListWindowBoundary, AFloatingListShowsItsRowsAndRoutesLinkAndRowClicks) {
    // Taken before the send so that the comparison after it shows that the floating kind opened no
    // modal session.
    const uint64_t sessions = ModalSessions::sessionsStarted();
    ASSERT_EQ(h.send("ShowAlertWithList", listXml("float", "3 files failed", "Retry", "Dismiss", "XXXX", "list-ctx",
                                                   "OnListAlert", "AppA", kRows)),
              "true");
    EXPECT_EQ(ModalSessions::sessionsStarted(), sessions);
    auto windows = listWindows();
    ASSERT_EQ(windows.size(), 1u);
    Window* w = windows[0];
    const std::string screen = dumpScreen();
    EXPECT_NE(screen.find("3 files failed"), std::string::npos) << screen;
    EXPECT_NE(screen.find("rows=3"), std::string::npos) << screen;
    // For a person working on the layout: with this environment variable set, the dump is printed.
    if (std::getenv("K3_SHOW_DUMP")) std::puts(screen.c_str());

    // Buttons: 48 points wider than their titles need; Done keeps its right edge, Cancel left of it.
    auto* done = part<Button>(w, "doneButton");
    auto* cancel = part<Button>(w, "cancelButton");
    ASSERT_TRUE(done && cancel);
    EXPECT_EQ(done->title(), "Retry");
    EXPECT_EQ(cancel->title(), "Dismiss");
    EXPECT_DOUBLE_EQ(done->frame().size.width, done->cell()->cellSize().width + 48.0);
    EXPECT_DOUBLE_EQ(cancel->frame().size.width, cancel->cell()->cellSize().width + 48.0);
    // The buttons are laid out from the right. If Done were 100 points wide, its left edge would
    // be at 360 and Cancel would have to end at 350, whatever the width of Cancel.
    EXPECT_DOUBLE_EQ(done->frame().maxX(), 460.0);
    EXPECT_DOUBLE_EQ(cancel->frame().maxX(), done->frame().minX() - 10.0);
    EXPECT_FALSE(cancel->isHidden());
    EXPECT_GE(w->frame().size.width, w->minSize().width);

    // The table shows the three rows, none lower than the table's row height.
    auto* table = part<TableView>(w, "errorListTableView");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_GE(table->heightOfRow(r), table->rowHeight());
    // Column 1 carries the text of a row; column 0 has no text value.
    EXPECT_NE(table->preparedCellAtColumn(1, 0)->objectValue(), "");
    EXPECT_EQ(table->preparedCellAtColumn(0, 0)->objectValue(), "");

    // The link: the localised help text without underline, answering the alert.
    auto* link = part<TextField>(w, "customerSupportLink");
    ASSERT_NE(link, nullptr);
    // The message asked for the link text "XXXX", and the window shows the localised one instead.
    EXPECT_EQ(link->stringValue(), "Get help");
    EXPECT_EQ(link->attributedStringValue().attributesAt(0).underlineStyle, 0);
    EXPECT_EQ(part<ImageView>(w, "errorImageView")->imageName(), "ts-app-icon-error");
    ASSERT_TRUE(UserActions::clickView(*link, {8, link->frame().size.height / 2}));
    auto got = received("AppA");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "OnListAlert");
    // The context goes back to the receiver as the bare payload, not wrapped in an element.
    EXPECT_EQ(got[0].xmlData, "list-ctx");

    // A row without a link answers nothing; a row with one sends its own message and context.
    ASSERT_TRUE(UserActions::doubleClickTableRow(*table, 0));
    // Still one, the answer from the link: row 0 has an empty link text, so the double click sent
    // nothing.
    EXPECT_EQ(received("AppA").size(), 1u);
    ASSERT_TRUE(UserActions::doubleClickTableRow(*table, 1));
    got = received("AppA");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].message, "OnRow2");
    EXPECT_EQ(got[1].xmlData, "r2");

    // A click on the link part of the third row (second line, after "Offline "), not on its heading.
    const double h3 = table->heightOfRow(2);
    // The height is measured from the bottom of the cell, so h3 - 5 lies in the heading at the top
    // and h3 - 25 in the line below it. At 60 points from the left the click is past "Offline "
    // and on the link.
    ASSERT_TRUE(UserActions::clickTableCell(*table, 1, 2, {5, h3 - 5}));
    EXPECT_EQ(received("AppA").size(), 2u);
    ASSERT_TRUE(UserActions::clickTableCell(*table, 1, 2, {60, h3 - 25}));
    got = received("AppA");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].message, "OnRow3");
    EXPECT_EQ(got[2].xmlData, "r3");

    // Done closes the floating window without an answer or a scrim.
    ASSERT_TRUE(done->performClick());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(received("AppA").size(), 3u);
    // The floating window took no scrim, so K3Container_BL is not asked for the next one, neither
    // by the three answers nor by closing.
    EXPECT_EQ(h.standIn("K3Container_BL").count("showNextScrim"), 0u);

    // Without a context the same window shows the customer-support link, underlined, which opens the address.
    ASSERT_EQ(h.send("ShowAlertWithList", listXml("float", "Offline", "OK", "", "Anything", "", "OnOffline", "AppA", {})),
              "true");
    ASSERT_EQ(listWindows().size(), 1u);
    // The floating window is kept and filled again, so it is the same object as before. The
    // pointers to the link, the table and the buttons found earlier therefore stay valid below.
    EXPECT_EQ(listWindows()[0], w);
    EXPECT_EQ(link->stringValue(), "Get help");
    EXPECT_EQ(link->attributedStringValue().attributesAt(0).underlineStyle, 1);
    EXPECT_EQ(part<ImageView>(w, "errorImageView")->imageName(), "message_icon");
    // An empty cancelText hides the Cancel button instead of showing it without a title.
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_EQ(table->numberOfRows(), 0);
    ASSERT_TRUE(UserActions::clickView(*link, {8, link->frame().size.height / 2}));
    EXPECT_EQ(Workspace::openedURLs(), std::vector<std::string>{"https://support.example.com/contact"});
    // The click opened the address and sent no answer, so the applet still has the three from the
    // first list.
    EXPECT_EQ(received("AppA").size(), 3u);

    // The toggle collapses the list and expands it again.
    auto* toggle = part<Button>(w, "toggleButton");
    ASSERT_NE(toggle, nullptr);
    // Remembered so that the second click can be checked to bring back exactly the height that the
    // first one took away.
    const double height = w->frame().size.height;
    toggle->setState(kStateOff);
    toggle->performClick();
    EXPECT_DOUBLE_EQ(w->frame().size.height, height - part<View>(w, "errorListTableScrollView")->frame().size.height);
    toggle->setState(kStateOn);
    toggle->performClick();
    EXPECT_DOUBLE_EQ(w->frame().size.height, height);
}

TEST_F(ErrorListWindowBoundary, AModalListAnswersTheLinkEachTimeThenDoneCancelAndCloseAsTheButtons) {
    struct Case {
        std::string action;  // "Done", "Cancel" or "close"
        std::string answer;  // empty: none
    };
    // The button decides the message name: Done sends the alert's own message, Cancel the same
    // name with "Cancel" appended, and closing the window sends nothing.
    const Case cases[] = {{"Done", "OnListAlert"}, {"Cancel", "OnListAlertCancel"}, {"close", ""}};
    for (const Case& c : cases) {
        // The host is shared by the three cases, so the receivers are emptied before each one; the
        // counts below are for one case.
        h.standIn("AppA").clearReceived();
        h.standIn("K3Container_BL").clearReceived();
        std::string sub, screen;
        double height = 0, expectedHeight = 0;
        bool tableHidden = false, stillUp = false;
        // Starts at -1 so that a look that did not run cannot be taken for a table with no rows.
        int rows = -1;
        auto script = std::make_shared<ModalScript>();
        script->then([&] {
            auto windows = listWindows();
            ASSERT_EQ(windows.size(), 1u);
            Window* w = windows[0];
            screen = dumpScreen();
            sub = part<TextField>(w, "subheadingFiled")->stringValue();
            tableHidden = part<View>(w, "errorListTableScrollView")->isHidden();
            rows = part<TableView>(w, "errorListTableView")->numberOfRows();
            // The window grew by what the texts gained and lost the table's height (nib: 300 + title bar).
            expectedHeight = 322.0 + (part<View>(w, "headingField")->frame().size.height - 18.0) +
                             (part<View>(w, "subheadingFiled")->frame().size.height - 18.0) - 136.0;
            height = w->frame().size.height;
            auto* link = part<TextField>(w, "customerSupportLink");
            // Two clicks in a row show that the link answers each time and does not end the
            // session; stillUp is read after both.
            UserActions::clickView(*link, {8, link->frame().size.height / 2});
            UserActions::clickView(*link, {8, link->frame().size.height / 2});
            stillUp = w->isVisible();
        }, "look and click the link twice");
        // The ending step is added after the look, since the steps run in order and the link must
        // be clicked while the window is up.
        if (c.action == "close") {
            script->closeWindow();
        } else {
            script->pressButtonTitled(c.action == "Done" ? "Retry" : "Dismiss");
        }
        ScopedModalResponder responder(script);
        ASSERT_EQ(h.send("ShowAlertWithList", listXml("modal", "3 files failed", "Retry", "Dismiss", "XXXX",
                                                       "list-ctx", "OnListAlert", "AppA", kRows)),
                  "true");
        EXPECT_EQ(script->remaining(), 0u);
        EXPECT_NE(screen.find("Modal modal window"), std::string::npos) << screen;
        // In this kind the rows are not shown in the table. Their headings are added to the
        // subheading, one to a line, and the table stays hidden and empty.
        EXPECT_EQ(sub, "Open each file to retry.\na.dat\nb.dat\nc.dat");
        EXPECT_TRUE(tableHidden);
        EXPECT_EQ(rows, 0);
        EXPECT_NEAR(height, expectedHeight, 1e-3);
        EXPECT_TRUE(stillUp);
        EXPECT_TRUE(listWindows().empty());

        auto got = received("AppA");
        // Two answers come from the link clicks; Done and Cancel add a third and closing adds
        // none.
        ASSERT_EQ(got.size(), c.answer.empty() ? 2u : 3u) << c.action;
        for (size_t i = 0; i < 2; ++i) {
            // In the modal kind the link has a name of its own, with "Link" appended, whereas in
            // the floating kind it sends the alert's plain message.
            EXPECT_EQ(got[i].message, "OnListAlertLink");
            EXPECT_EQ(got[i].xmlData, "list-ctx");
        }
        if (!c.answer.empty()) {
            EXPECT_EQ(got[2].message, c.answer);
            EXPECT_EQ(got[2].xmlData, "list-ctx");
        }
        // K3Container_BL gets one showNextScrim for each answer, so closing without an answer
        // leaves it at the two from the link.
        EXPECT_EQ(h.standIn("K3Container_BL").count("showNextScrim"), c.answer.empty() ? 2u : 3u);
    }
}

// With an empty okText the cancel text moves to the Done button and the Cancel button is hidden.
// The meaning stays with the text: pressing it sends the message with "Cancel" appended.
TEST_F(ErrorListWindowBoundary, ALoneCloseButtonIsTheDoneButtonAndAnswersAsCancel) {
    std::string doneTitle;
    bool cancelHidden = false;
    auto script = std::make_shared<ModalScript>();
    script->then([&] {
        // at() throws when no list window is up, so a missing window cannot lead to a read through
        // a bad pointer.
        Window* w = listWindows().at(0);
        doneTitle = part<Button>(w, "doneButton")->title();
        cancelHidden = part<Button>(w, "cancelButton")->isHidden();
    }, "look");
    script->pressButtonTitled("Close");
    ScopedModalResponder responder(script);
    ASSERT_EQ(h.send("ShowAlertWithList",
                     listXml("modal_noTitle", "Offline", "", "Close", "More", "c", "OnOffline", "AppA", {})),
              "true");
    EXPECT_EQ(doneTitle, "Close");
    EXPECT_TRUE(cancelHidden);
    auto got = received("AppA");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "OnOfflineCancel");
}

// One script serves both sessions. Its first step sends the inner list and waits there; the count
// and the press on "OK" are played in the inner session. Then the first step continues with the
// outer window, and "No" ends the outer session. The order of the steps has to follow this
// nesting.
TEST_F(ErrorListWindowBoundary, NestedModalListsEachKeepTheirOwnWindowAndAnswer) {
    std::string outerHeading;
    size_t windowsDuringInner = 0;
    auto script = std::make_shared<ModalScript>();
    script->then([&] {
        EXPECT_EQ(h.send("ShowAlertWithList",
                         listXml("modal", "Inner", "OK", "", "XXXX", "in", "OnInner", "AppB", {})),
                  "true");
        auto windows = listWindows();
        // The inner send has returned, so its window is gone and the one left must be the outer
        // with its own heading.
        ASSERT_EQ(windows.size(), 1u);
        outerHeading = part<TextField>(windows[0], "headingField")->stringValue();
    }, "deliver the inner list");
    script->then([&] { windowsDuringInner = listWindows().size(); }, "count");
    script->pressButtonTitled("OK");
    script->pressButtonTitled("No");
    ScopedModalResponder responder(script);
    ASSERT_EQ(h.send("ShowAlertWithList", listXml("modal", "Outer", "Yes", "No", "XXXX", "out", "OnOuter", "AppA", {})),
              "true");
    EXPECT_EQ(script->remaining(), 0u);
    // Two windows at once show that a modal list gets a window of its own and does not refill the
    // one already up.
    EXPECT_EQ(windowsDuringInner, 2u);
    EXPECT_EQ(outerHeading, "Outer");
    auto inner = received("AppB");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].message, "OnInner");
    EXPECT_EQ(inner[0].xmlData, "in");
    auto outer = received("AppA");
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].message, "OnOuterCancel");
}

TEST_F(ErrorListWindowBoundary, ClicksInAModalListOfAnotherKindGoToItsOwnReceiverNotTheFloatingOne) {
    // A floating alert of another applet sets the floating route first.
    ASSERT_EQ(h.send("ShowAlertWithList", listXml("float", "Other", "OK", "", "XXXX", "b", "OnOther", "AppB", {})),
              "true");
    int rows = -1;
    auto script = std::make_shared<ModalScript>();
    script->then([&] {
        auto windows = listWindows();
        // A fatal check, because windows[0] has to be the modal one: with the floating window in
        // its place the clicks below would go to the wrong list.
        ASSERT_EQ(windows.size(), 2u);  // the modal window in front of the floating one
        Window* w = windows[0];
        auto* table = part<TableView>(w, "errorListTableView");
        // Unlike the plain modal kind, this one shows its rows in the table, so a row can be
        // clicked.
        rows = table->numberOfRows();
        auto* link = part<TextField>(w, "customerSupportLink");
        UserActions::clickView(*link, {8, link->frame().size.height / 2});
        UserActions::doubleClickTableRow(*table, 2);
    }, "click the link and a row");
    script->pressButtonTitled("Retry");
    ScopedModalResponder responder(script);
    ASSERT_EQ(h.send("ShowAlertWithList", listXml("modal_noTitle_float", "3 files failed", "Retry", "Dismiss", "XXXX",
                                                   "list-ctx", "OnListAlert", "AppA", kRows)),
              "true");
    EXPECT_EQ(rows, 3);
    // The floating list of AppB was opened first and is still up, and none of the clicks may
    // follow its route.
    EXPECT_TRUE(received("AppB").empty());
    auto got = received("AppA");
    // The answers come in the order of the clicks: the link, the row with index 2, then the Retry
    // button. The link and the button send the same message in this kind, so the position tells
    // them apart.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, "OnListAlert");
    EXPECT_EQ(got[0].xmlData, "list-ctx");
    EXPECT_EQ(got[1].message, "OnRow3");
    EXPECT_EQ(got[1].xmlData, "r3");
    EXPECT_EQ(got[2].message, "OnListAlert");
    // Three answers went out, but K3Container_BL is asked for the next scrim just once.
    EXPECT_EQ(h.standIn("K3Container_BL").count("showNextScrim"), 1u);
}

TEST_F(ErrorListWindowBoundary, AnErrorListAlertThatIsHiddenClosesWithoutAnswer) {
    auto script = std::make_shared<ModalScript>();
    script->then([&] {
        // Ended from outside with code 0, as hiding the modal alert does.
        k3platform::Application::shared().stopModalWithCode(0);
    }, "hide");
    ScopedModalResponder responder(script);
    // The reply is still "true": it says that the list was handled, not that the user chose
    // something.
    ASSERT_EQ(h.send("ShowAlertWithList", listXml("modal", "Gone", "OK", "No", "XXXX", "g", "OnGone", "AppA", {})),
              "true");
    EXPECT_TRUE(listWindows().empty());
    EXPECT_TRUE(received("AppA").empty());
    EXPECT_EQ(h.standIn("K3Container_BL").count("showNextScrim"), 0u);
}

// The nib's builder is the module's code: it leaves the registry, which
// outlives the module, when the module is finalised.
TEST_F(ErrorListWindowBoundary, TheListWindowsNibIsRegisteredWhileTheModuleLivesOnly) {
    // A modal list makes its own window from the nib; it is looked at while up.
    bool registeredWhileUp = false;
    auto script = std::make_shared<ModalScript>();
    script->then([&] {
        // Stored in a flag and checked after the send, since the nib has to be looked up while the
        // window made from it is up.
        registeredWhileUp = NibRegistry::has("K3UnifiedErrorListWindowController");
        k3platform::Application::shared().stopModalWithCode(0);
    }, "look");
    ScopedModalResponder responder(script);
    ASSERT_EQ(h.send("ShowAlertWithList", listXml("modal", "2 files failed", "OK", "", "XXXX", "n", "OnList", "AppA",
                                                   {kRows[0], kRows[1]})),
              "true");
    EXPECT_TRUE(registeredWhileUp);
    // Stopping the host finalises the module, so the registry must be asked after this call. No
    // message can be sent through the host from here on.
    h.host().stop();
    EXPECT_FALSE(NibRegistry::has("K3UnifiedErrorListWindowController"));
}

} // namespace
