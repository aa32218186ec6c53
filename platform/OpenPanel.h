// The open panel: choose files or folders. runModal runs an application-modal
// session for it; shown as a sheet on a window it calls its completion when
// the user answers. The user's answer is injected (UserActions::pickFolder,
// UserActions::cancelPanel, or a modal script).
#pragma once

#include "platform/Window.h"

#include <functional>
#include <string>
#include <vector>

namespace k3platform {

class OpenPanel : public Panel {
public:
    OpenPanel();
    ~OpenPanel() override;

    bool canChooseFiles() const { return m_files; }
    void setCanChooseFiles(bool on) { m_files = on; }
    bool canChooseDirectories() const { return m_dirs; }
    void setCanChooseDirectories(bool on) { m_dirs = on; }
    bool canCreateDirectories() const { return m_create; }
    void setCanCreateDirectories(bool on) { m_create = on; }
    bool allowsMultipleSelection() const { return m_multiple; }
    void setAllowsMultipleSelection(bool on) { m_multiple = on; }

    // The folder shown (and, after a folder was picked, that folder); a path.
    const std::string& directoryURL() const { return m_directory; }
    void setDirectoryURL(std::string path) { m_directory = std::move(path); }
    const std::vector<std::string>& URLs() const { return m_urls; }

    // Modal: returns kModalResponseOK (1) or kModalResponseCancel (0).
    int runModal();
    // As a sheet on the window; the completion gets the answer.
    void beginSheetModalForWindow(Window& window, std::function<void(int)> completion);

    // The user's answer: pick a path (becomes directoryURL and the one URL), or cancel.
    void userPicked(const std::string& path);
    void userCancelled();

    bool isShowing() const { return m_showing; }
    static std::vector<OpenPanel*> showing();

private:
    void answer(int code);

    bool m_files = true;
    bool m_dirs = false;
    bool m_create = false;
    bool m_multiple = false;
    std::string m_directory;
    std::vector<std::string> m_urls;
    bool m_showing = false;
    bool m_sheet = false;
};

} // namespace k3platform
