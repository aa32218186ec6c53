#include "platform/OpenPanel.h"

#include "platform/ModalSession.h"

#include <algorithm>

namespace k3platform {
namespace {
std::vector<OpenPanel*>& showingList() {
    static auto* v = new std::vector<OpenPanel*>;  // outlives objects destroyed during static destruction
    return *v;
}
void forget(OpenPanel* p) {
    auto& v = showingList();
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}
} // namespace

OpenPanel::OpenPanel() : Panel(makeRect(0, 0, 640, 420), kWindowStyleDefault, "NSOpenPanel") {
    setTitle("Open");
}

OpenPanel::~OpenPanel() { forget(this); }

int OpenPanel::runModal() {
    m_urls.clear();
    m_showing = true;
    showingList().push_back(this);
    if (const auto s = Screen::mainScreen()) {
        setFrameOrigin({s->visibleFrame.midX() - frame().size.width / 2, s->visibleFrame.midY() - frame().size.height / 2});
    }
    makeKeyAndOrderFront();
    const int code = ModalSessions::run(ModalKind::Panel, this, this, "open panel", kModalResponseCancel);
    m_showing = false;
    forget(this);
    orderOut();
    return code == kModalResponseOK ? kModalResponseOK : kModalResponseCancel;
}

void OpenPanel::beginSheetModalForWindow(Window& window, std::function<void(int)> completion) {
    m_urls.clear();
    m_showing = true;
    m_sheet = true;
    showingList().push_back(this);
    // The parent holds the sheet only for as long as it is attached; it must not own us.
    window.beginSheet(std::shared_ptr<Window>(this, [](Window*) {}), std::move(completion));
}

void OpenPanel::answer(int code) {
    if (!m_showing) return;
    if (m_sheet) {
        m_sheet = false;
        m_showing = false;
        forget(this);
        if (Window* parent = sheetParent()) parent->endSheet(*this, code);
    }
    // A modal session run for this panel (runModal, or runModalForWindow of the sheet) ends with the answer.
    if (ModalSession* s = ModalSessions::sessionFor(this)) ModalSessions::stopSession(s->id, code);
}

void OpenPanel::userPicked(const std::string& path) {
    if (!m_showing) return;
    m_directory = path;
    m_urls = {path};
    answer(kModalResponseOK);
}

void OpenPanel::userCancelled() { answer(kModalResponseCancel); }

std::vector<OpenPanel*> OpenPanel::showing() { return showingList(); }

} // namespace k3platform
