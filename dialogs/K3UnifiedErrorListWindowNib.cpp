// The nib "K3UnifiedErrorListWindowController": the error-list window with its
// outlets and actions connected to the file's owner. Frames are in the content
// view's coordinates (origin at the bottom left); the controller resizes them
// for each alert.
#include "dialogs/K3UnifiedErrorListCell.h"
#include "dialogs/K3UnifiedErrorListWindowController.h"
#include "platform/Nib.h"

using namespace k3platform;

namespace {

// Works in four steps: the views are made, the actions are bound, the view tree is assembled, and
// the outlets are filled. An owner of another class, or a null one, makes the cast give null; the
// window is still built in full, but its buttons then get no actions.
NibContents buildUnifiedErrorListWindow(Object* owner) {
    auto* controller = dynamic_cast<K3UnifiedErrorListWindowController*>(owner);
    NibContents nib;
    auto window = std::make_shared<Window>(makeRect(0, 0, 480, 300), kWindowStyleTitled | kWindowStyleClosable);
    window->setClassName("K3UnifiedErrorListWindow");
    window->setMinSize({480, 200});
    auto content = std::make_shared<View>(makeRect(0, 0, 480, 300));

    // The tops line up: the icon ends at 216 + 64 = 280 and the heading at 262 + 18 = 280, both 20
    // below the content's top edge at 300.
    auto icon = std::make_shared<ImageView>(makeRect(20, 216, 64, 64));
    icon->setIdentifier("errorImageView");
    auto heading = makeLabel(makeRect(100, 262, 360, 18), "");
    heading->setIdentifier("headingField");
    heading->setFont(Font::boldSystemFont(13));
    auto subheading = makeLabel(makeRect(100, 236, 360, 18), "");
    subheading->setIdentifier("subheadingFiled");
    subheading->setFont(Font::systemFont(11));

    auto toggle = std::make_shared<Button>(makeRect(20, 200, 16, 16), "", "NSButton");
    toggle->setIdentifier("toggleButton");
    // Starts on because the details container below is added without being hidden.
    toggle->setState(kStateOn);

    auto container = std::make_shared<View>(makeRect(20, 60, 440, 136));
    container->setIdentifier("errorDetailsListContainerView");
    // Container and scroll view both stretch in width and height, so resizing the container
    // carries the list along with it.
    container->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    auto scroll = std::make_shared<ScrollView>(makeRect(0, 0, 440, 136));
    scroll->setIdentifier("errorListTableScrollView");
    scroll->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    auto table = std::make_shared<TableView>(makeRect(0, 0, 440, 136));
    table->setIdentifier("errorListTableView");
    // The list area is 136 high, four times this row height. The two column widths, 20 and 420,
    // add up to the table's width of 440.
    table->setRowHeight(34);
    table->addTableColumn(std::make_shared<TableColumn>("icon", 20));
    auto errorColumn = std::make_shared<TableColumn>("error", 420);
    errorColumn->setDataCell(std::make_shared<K3UnifiedErrorListCell>());
    table->addTableColumn(errorColumn);
    scroll->setDocumentView(table);
    container->addSubview(scroll);

    auto link = std::make_shared<KORHyperlinkTextField>(makeRect(20, 24, 150, 17));
    link->setIdentifier("customerSupportLink");
    auto cancel = std::make_shared<Button>(makeRect(290, 18, 80, 24), "Cancel");
    cancel->setIdentifier("cancelButton");
    auto done = std::make_shared<Button>(makeRect(380, 18, 80, 24), "Done");
    done->setIdentifier("doneButton");
    // Return triggers this button.
    done->setKeyEquivalent("\r");

    // The lambdas keep a raw pointer to the controller, so it must outlive every click on these
    // buttons.
    if (controller) {
        done->setAction([controller](Button& b) { controller->doneButtonAction(&b); });
        cancel->setAction([controller](Button& b) { controller->cancelButtonAction(&b); });
        toggle->setAction([controller](Button& b) { controller->toggleErrorListDisplayAction(&b); });
    }

    // The element type is spelled out because the views have different classes and a braced list
    // needs one common type. The scroll view and table are left out: they already hang below the
    // container, and adding them here would move them out of it.
    for (const std::shared_ptr<View>& v : std::initializer_list<std::shared_ptr<View>>{
             icon, heading, subheading, toggle, container, link, cancel, done}) {
        content->addSubview(v);
    }
    window->setContentView(content);

    // The keys repeat the identifiers set above, except for the window, which gets no identifier
    // here. A renamed view needs both places changed.
    nib.outlets["window"] = window;
    nib.outlets["errorImageView"] = icon;
    nib.outlets["headingField"] = heading;
    nib.outlets["subheadingFiled"] = subheading;
    nib.outlets["toggleButton"] = toggle;
    nib.outlets["errorDetailsListContainerView"] = container;
    nib.outlets["errorListTableScrollView"] = scroll;
    nib.outlets["errorListTableView"] = table;
    nib.outlets["customerSupportLink"] = link;
    nib.outlets["cancelButton"] = cancel;
    nib.outlets["doneButton"] = done;
    return nib;
}

} // namespace

// Only hands over the builder function; no window is made by this call.
void registerUnifiedErrorListNib() {
    NibRegistry::registerNib(K3UnifiedErrorListWindowController::kNibName, buildUnifiedErrorListWindow);
}

void unregisterUnifiedErrorListNib() { NibRegistry::unregisterNib(K3UnifiedErrorListWindowController::kNibName); }
