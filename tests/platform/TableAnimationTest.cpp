/*
 * Exercises table layout and clicks, window animation and screen changes against the simulated
 * window system. Rows supplies both the cell values and the row heights, and the table asks for
 * them through the two interfaces it implements. A click travels from UserActions through the
 * table to the cell, whose hit test decides whether the mouse is tracked. Completion of an
 * animation depends on virtual time and on the main run loop being served.
 */
#include "platform/Animation.h"
#include "platform/Event.h"
#include "platform/NotificationCenter.h"
#include "platform/TableView.h"
#include "platform/UserActions.h"
#include "platform/Window.h"
#include "support/WindowSystemFixture.h"

#include <memory>

using namespace k3platform;
using namespace std::chrono_literals;

namespace {
struct TableAnimationTest : k3test::WindowSystemTest {};

struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::string> rows;
    int numberOfRowsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
    // Indexes rows without a range check, so the caller must pass a row below rows.size(). Columns
    // other than the error column have no text.
    std::string objectValueForTableColumn(TableView&, const TableColumn* column, int row) override {
        return column->identifier() == "error" ? rows[static_cast<size_t>(row)] : "";
    }
    double heightOfRow(TableView& table, int row) override { return row == 1 ? 40 : table.rowHeight(); }
};

// A cell with a trackable area on its right half.
struct LinkCell : TextFieldCell {
    int tracked = 0;
    // The window location is converted first because frame is in the view's coordinates. The
    // trackable bit is added to what the base class found, never to a miss.
    unsigned hitTestForEvent(const Event& e, const Rect& frame, View* view) override {
        const Point p = view->convertPointFromWindow(e.locationInWindow);
        unsigned hit = TextFieldCell::hitTestForEvent(e, frame, view);
        if (hit && p.x >= frame.midX()) hit |= kCellHitTrackableArea;
        return hit;
    }
    bool trackMouse(const Event&, const Rect&, View*, bool) override {
        ++tracked;
        EXPECT_NE(EventMonitors::currentEvent(), nullptr);
        return true;
    }
};

struct BackingDelegate : WindowDelegate {
    int changes = 0;
    void windowDidChangeBackingProperties(Window&) override { ++changes; }
};
} // namespace

TEST_F(TableAnimationTest, TableRowsRunDownFromTheTopWithTheDelegatesHeights) {
    Window w(makeRect(0, 0, 300, 200));
    auto table = std::make_shared<TableView>(makeRect(0, 0, 300, 200));
    table->addTableColumn(std::make_shared<TableColumn>("icon", 40));
    auto cell = std::make_shared<LinkCell>();
    auto column = std::make_shared<TableColumn>("error", 260);
    column->setDataCell(cell);
    table->addTableColumn(column);
    Rows rows;
    rows.rows = {"first", "second", "third"};
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    auto scroll = std::make_shared<ScrollView>(makeRect(0, 0, 300, 200));
    scroll->setDocumentView(table);
    w.contentView()->addSubview(scroll);
    table->reloadData();

    ASSERT_EQ(table->numberOfRows(), 3);
    // Heights are taken off the table's 200 points from the top: row 0 starts at 200 - 17 = 183,
    // row 1 at 183 - 40 = 143 and row 2 at 143 - 17 = 126.
    EXPECT_EQ(table->rectOfRow(0), makeRect(0, 183, 300, 17));
    EXPECT_EQ(table->rectOfRow(1), makeRect(0, 143, 300, 40));
    // The column index comes before the row. Column 1 starts after the 40 points of column 0.
    EXPECT_EQ(table->frameOfCell(1, 2), makeRect(40, 126, 260, 17));
    EXPECT_EQ(table->columnWithIdentifier("error"), 1);
    EXPECT_EQ(table->preparedCellAtColumn(1, 2)->objectValue(), "third");
    EXPECT_EQ(table->preparedCellAtColumn(0, 2)->objectValue(), "");
    EXPECT_EQ(table->preparedCellAtColumn(1, 3), nullptr);

    int doubles = 0;
    table->setDoubleAction([&](TableView& t) {
        ++doubles;
        EXPECT_EQ(t.selectedRow(), 1);
    });
    EXPECT_TRUE(UserActions::doubleClickTableRow(*table, 1));
    EXPECT_FALSE(UserActions::doubleClickTableRow(*table, 7));
    EXPECT_EQ(doubles, 1);

    // The cell spans x 40 to 300, so its middle is at 170: the click at 10 falls short of it and
    // the one at 200 lies past it.
    EXPECT_TRUE(UserActions::clickTableCell(*table, 1, 0, {10, 5}));
    EXPECT_EQ(cell->tracked, 0) << "left half: no trackable area";
    EXPECT_TRUE(UserActions::clickTableCell(*table, 1, 0, {200, 5}));
    EXPECT_EQ(cell->tracked, 1);
    EXPECT_EQ(table->selectedRow(), 0);

    rows.rows.pop_back();
    rows.rows.pop_back();
    // One row is left, so row 1 no longer exists. The reload clears the selection instead of
    // moving it to the last row.
    table->selectRow(1);
    table->reloadData();
    EXPECT_EQ(table->selectedRow(), -1) << "a selection past the rows is dropped";
}

TEST_F(TableAnimationTest, AnimationAppliesAtOnceAndCompletesOnTheClock) {
    ScopedVirtualClock virtualTime;
    Window w(makeRect(0, 0, 10, 10));
    bool done = false;
    AnimationContext::runAnimationGroup([&] { w.setFrame(makeRect(0, 0, 300, 400), true, true); }, [&] { done = true; });
    EXPECT_EQ(w.frame(), makeRect(0, 0, 300, 400));
    // The new frame is already in place, but the group counts as running for its whole duration.
    // Serving the loop too early does not run the completion.
    EXPECT_EQ(AnimationContext::running(), 1);
    RunLoop::main().runPending();
    EXPECT_FALSE(done);
    Clock::advance(AnimationContext::kDefaultDuration);
    RunLoop::main().runPending();
    EXPECT_TRUE(done);
    EXPECT_EQ(AnimationContext::running(), 0);
}

TEST_F(TableAnimationTest, ScreenScaleChangeReachesTheWindowsOnThatScreen) {
    Window onMain(makeRect(100, 100, 200, 200), kWindowStyleBorderless);
    BackingDelegate delegate;
    onMain.setDelegate(&delegate);
    int notes = 0, params = 0;
    auto& center = NotificationCenter::defaultCenter();
    const auto a = center.addObserver(kWindowDidChangeBackingProperties, &onMain, [&](const Notification&) { ++notes; });
    const auto b = center.addObserver(kAppDidChangeScreenParameters, nullptr, [&](const Notification&) { ++params; });
    Screen::setScreens({Screen::withFrame(makeRect(0, 0, 1440, 900), "main", 2.0)});
    EXPECT_EQ(delegate.changes, 0) << "same scale";
    Screen::setScreens({Screen::withFrame(makeRect(0, 0, 1280, 800), "main", 1.0)});
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_EQ(notes, 1);
    // Both calls to setScreens post this notice, whether or not the scale differs, while the
    // window hears of the change from 2 to 1 alone.
    EXPECT_EQ(params, 2);
    // The observers refer to the local counters, so they have to be removed before this test
    // returns.
    center.removeObserver(a);
    center.removeObserver(b);
    UserActions::moveMouse({12, 34});
    EXPECT_EQ(EventMonitors::mouseLocation(), (Point{12, 34}));
}
