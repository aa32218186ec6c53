/*
 * Loads a nib by name and adopts its "view" object, calling setView only once both lookups have
 * succeeded.
 */
#include "window/IDXType3ViewController.h"

#include "platform/Nib.h"
#include "window/MainWindowNibs.h"

using namespace k3platform;

bool IDXType3ViewController::loadView(const std::string& nibName) {
    // Registration precedes the load, which looks the nib up by name.
    registerMainWindowNibs();
    std::optional<NibContents> nib = NibRegistry::load(nibName, this);
    if (!nib) return false;
    std::shared_ptr<View> view = nib->get<View>("view");
    if (!view) return false;
    setView(view);
    return true;
}
