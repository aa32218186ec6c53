// The unified error-list window: one alert record shown in a window of its own
// with an icon, a heading, a sub-heading, an optional table of message rows, a
// link and up to two buttons. The window comes from the nib
// "K3UnifiedErrorListWindowController"; the controller sizes and fills it for
// each alert. Floating alerts share one window; each modal display gets its own.
#pragma once

#include "dialogs/AlertWithListData.h"
#include "kit/KORHyperlinkTextField.h"
#include "platform/Controls.h"
#include "platform/TableView.h"
#include "platform/Window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class K3UnifiedErrorData;

class K3UnifiedErrorListWindowController : public k3platform::Object,
                                           public k3platform::WindowDelegate,
                                           public k3platform::TableViewDataSource,
                                           public k3platform::TableViewDelegate,
                                           public KORHyperlinkTextFieldProtocol {
public:
    static constexpr const char* kNibName = "K3UnifiedErrorListWindowController";

    // The shared window, made with its window on first use and kept for the life of the module
    // (the application context owns it).
    static K3UnifiedErrorListWindowController* defaultUnifiedErrorListWindowController();
    static K3UnifiedErrorListWindowController* defaultUnifiedErrorListWindowControllerWithData(
        const AlertWithListData* alert);
    // The shared window, or null when none was made.
    static K3UnifiedErrorListWindowController* currentUnifiedErrorListWindowControllerWithData();
    // A controller of its own, window loaded and the alert displayed.
    static std::unique_ptr<K3UnifiedErrorListWindowController> newUnifiedErrorListWindowControllerWithData(
        const AlertWithListData* alert);

    K3UnifiedErrorListWindowController();
    ~K3UnifiedErrorListWindowController() override;
    std::string className() const override { return "K3UnifiedErrorListWindowController"; }

    // Builds the window from the nib and connects it; false when the nib is missing.
    bool loadWindow();
    k3platform::Window* window() const { return m_window.get(); }

    void awakeFromNib();
    void displayWithAlertData(const AlertWithListData* alert);
    // The link for the alert (a reply link when it has a context), or the
    // customer-support link for none.
    void updateLink(AlertWithListData* alert);
    // Back to the link's anchor; with a text, as wide as the text needs.
    void updateLinkRect(const std::string* text);
    void doneButtonAction(k3platform::Button* sender);
    void cancelButtonAction(k3platform::Button* sender);
    void toggleErrorListDisplayAction(k3platform::Button* sender);
    // The table's double action, and a click on a row's link.
    void errorRowClicked(k3platform::TableView* sender);

    int numberOfRowsInTableView(k3platform::TableView& table) override;
    std::string objectValueForTableColumn(k3platform::TableView& table, const k3platform::TableColumn* column,
                                          int row) override;
    double heightOfRow(k3platform::TableView& table, int row) override;
    void windowWillClose(k3platform::Window& window) override;
    bool UpdateEventData(std::map<std::string, std::string>* eventMap) override;

    // The modal display of the alert queue that this window is run for; 0 while floating.
    void setModalDisplay(uint64_t display) { m_display = display; }
    uint64_t modalDisplay() const { return m_display; }

    const AlertWithListData* alertData() const { return _alertData.get(); }
    const std::vector<std::shared_ptr<K3UnifiedErrorData>>& errorMessages() const { return m_errorMessages; }

    // End code of the modal session: the first button's code after Done, the
    // second's after Cancel, 0 when the window is closed otherwise.
    int buttonClicked = 0;
    double errorListTableScrollViewHeight = 0;
    k3platform::Rect linkRect;  // the link's frame as loaded; its origin is the anchor

    // Outlets.
    std::shared_ptr<k3platform::Window> m_window;
    std::shared_ptr<k3platform::ImageView> errorImageView;
    std::shared_ptr<k3platform::TextField> headingField;
    std::shared_ptr<k3platform::TextField> subheadingFiled;
    std::shared_ptr<k3platform::Button> doneButton;
    std::shared_ptr<k3platform::Button> cancelButton;
    std::shared_ptr<k3platform::Button> toggleButton;
    std::shared_ptr<k3platform::TableView> errorListTableView;
    std::shared_ptr<k3platform::ScrollView> errorListTableScrollView;
    std::shared_ptr<k3platform::View> errorDetailsListContainerView;
    std::shared_ptr<KORHyperlinkTextField> customerSupportLink;

private:
    bool connectWindow();
    // Lets go of the window and every part of it.
    void dropWindow();

    std::unique_ptr<AlertWithListData> _alertData;
    std::vector<std::shared_ptr<K3UnifiedErrorData>> m_errorMessages;
    int m_doneCode = 0;
    uint64_t m_display = 0;
};

// Registers the nib's builder under kNibName (this module's own classes).
void registerUnifiedErrorListNib();
// Takes it out again: the registry outlives an unloaded module.
void unregisterUnifiedErrorListNib();
