/*
 * Builds an indented text picture of the live user interface by reading it and changing nothing
 * itself. Each dump function returns finished lines ending in a newline, so a caller can simply
 * append the result to its own text. dumpScreen() starts from the shared application and the
 * global lists, and passes trees on to the others; dumpView() and dumpMenu() call themselves for
 * what is nested, with a deeper indent.
 */
#include "platform/ScreenDump.h"

#include "platform/Application.h"
#include "platform/Menu.h"
#include "platform/ModalSession.h"
#include "platform/Popover.h"
#include "platform/Screen.h"
#include "platform/StatusItem.h"
#include "platform/Window.h"

namespace k3platform {
namespace {
// Two spaces a level. The indent must not be negative, as the cast to size_t would turn it into an
// enormous length.
std::string pad(int indent) { return std::string(static_cast<size_t>(indent) * 2, ' '); }
std::string q(const std::string& s) { return "\"" + s + "\""; }

const char* processTypeName(int type) {
    switch (type) {
    case kProcessTransformToForeground: return "foreground";
    case kProcessTransformToBackground: return "background";
    case kProcessTransformToUIElement: return "agent";
    default: return "unknown";
    }
}

// dumpScreen() writes the content of these windows under their StatusItem and Popover lines, so it
// passes over them in the window list to avoid showing them twice.
bool isOwnedElsewhere(const Window& w) {
    return w.className() == "NSStatusBarWindow" || w.className() == "_NSPopoverWindow";
}
} // namespace

std::string dumpView(const View& view, int indent) {
    std::string out = pad(indent) + view.className() + " " + toString(view.frame());
    if (!view.identifier().empty()) out += " id=" + view.identifier();
    // A view class adds its own details through this call; a table, for example, gives "rows=3
    // selected=1".
    const std::string extra = view.dumpAttributes();
    if (!extra.empty()) out += " " + extra;
    // A hidden view keeps its own line, but the walk stops there and its subviews are left out.
    if (view.isHidden()) return out + " hidden\n";
    out += "\n";
    for (const auto& v : view.subviews()) out += dumpView(*v, indent + 1);
    return out;
}

std::string dumpWindow(const Window& w, int indent) {
    std::string out = pad(indent) + w.className() + " #" + std::to_string(w.windowNumber());
    if (!w.title().empty()) out += " " + q(w.title());
    out += " " + toString(w.frame()) + " level=" + std::to_string(w.level());
    if (w.isKeyWindow()) out += " key";
    // From here on, state is written only when it differs from the ordinary: a window that is
    // fully opaque and on the active space gets neither note.
    if (w.alphaValue() != 1.0) out += " alpha=" + formatNumber(w.alphaValue());
    if (!w.isOnActiveSpace()) out += " other-space";
    // Only the number is given; it is the same one dumpWindow() puts after the # when it writes
    // the sheet itself.
    if (Window* sheet = w.attachedSheet()) out += " sheet=#" + std::to_string(sheet->windowNumber());
    const std::string extra = w.dumpAttributes();
    if (!extra.empty()) out += " " + extra;
    out += "\n";
    if (w.contentView()) out += dumpView(*w.contentView(), indent + 1);
    return out;
}

std::string dumpMenu(const Menu& menu, int indent) {
    std::string out = pad(indent) + "Menu " + q(menu.title()) + (menu.isOpen() ? " open" : "") + "\n";
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem()) {
            out += pad(indent + 1) + "----\n";
            continue;
        }
        out += pad(indent + 1) + "Item " + q(item->title());
        // A tag of 0 counts as no tag and is not written.
        if (item->tag()) out += " tag=" + std::to_string(item->tag());
        if (!item->isEnabled()) out += " disabled";
        if (item->isHidden()) out += " hidden";
        // Any state other than 1 and -1 adds nothing to the line.
        if (item->state() == 1) out += " checked";
        if (item->state() == -1) out += " mixed";
        out += "\n";
        // Items are one level below their menu, so a submenu goes two levels down to sit under its
        // item: with indent 0 the item has 2 spaces, the submenu 4 and its items 6. Submenus are
        // written whether open or not.
        if (item->submenu()) out += dumpMenu(*item->submenu(), indent + 2);
    }
    return out;
}

std::string dumpScreen() {
    std::string out;
    Application& app = Application::shared();
    out += std::string("Application ") + (app.isActive() ? "active" : "inactive") + (app.isHidden() ? " hidden" : "") +
           " " + processTypeName(app.processType());
    if (!app.dockTile().badgeLabel().empty()) out += " badge=" + q(app.dockTile().badgeLabel());
    out += "\n";
    for (const auto& s : Screen::screens()) {
        out += "Screen " + q(s.name) + " " + toString(s.frame) + " visible=" + toString(s.visibleFrame) +
               " scale=" + formatNumber(s.backingScaleFactor) + "\n";
    }
    for (StatusItem* item : StatusBar::system().items()) {
        out += "StatusItem " + toString(item->window().frame());
        if (!item->isVisible()) out += " invisible";
        if (item->isHighlighted()) out += " highlighted";
        // StatusItem::setView() hides the button when a view is set, so the button's image and
        // title are written only without one; otherwise the view's tree follows on the next line.
        if (!item->view()) {
            if (!item->imageName().empty()) out += " image=" + q(item->imageName());
            if (!item->title().empty()) out += " title=" + q(item->title());
            out += "\n";
        } else {
            out += "\n" + dumpView(*item->view(), 1);
        }
    }
    for (Popover* p : Popover::shownPopovers()) {
        out += "Popover " + toString(p->window().frame()) + " anchor=" + toString(p->anchorOnScreen()) +
               " behavior=" + std::to_string(static_cast<int>(p->behavior())) + "\n";
        // A popover's window may have no content view; then its heading line stands alone.
        if (p->window().contentView()) out += dumpView(*p->window().contentView(), 1);
    }
    for (Window* w : Window::orderedWindows()) {
        if (!isOwnedElsewhere(*w)) out += dumpWindow(*w);
    }
    for (Menu* m : Menu::openMenus()) out += dumpMenu(*m);
    for (ModalSession* s : ModalSessions::stack()) {
        // A session can be marked stopped while still on the stack, and is then shown as ending.
        out += "Modal " + s->description + (s->stopped ? " (ending)" : "") + "\n";
    }
    return out;
}

} // namespace k3platform
