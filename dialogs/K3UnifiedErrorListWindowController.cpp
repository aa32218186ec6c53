/*
 * Fills a nib-loaded window from an alert record, sizes it to the content and turns clicks into
 * calls on the alert queue. The window must be loaded before displayWithAlertData has any effect.
 * Each display takes its own copy of the record, and the table rows point into that copy, so both
 * are replaced together. The buttons store a code and close the window, and windowWillClose hands
 * that code to the modal session. Link and row clicks take the queue's display route when
 * m_display is set, and the floating route otherwise.
 */
#include "dialogs/K3UnifiedErrorListWindowController.h"

#include "core/ApplicationContext.h"
#include "core/DisplayData.h"
#include "dialogs/ErrorListDialogManager.h"
#include "dialogs/K3UnifiedErrorData.h"
#include "kit/KORUtils.h"
#include "platform/Alert.h"
#include "platform/ModalSession.h"
#include "platform/Nib.h"
#include "platform/TextLayout.h"
#include "styles/K3ContainerStyleMgr.h"

#include <algorithm>
#include <cmath>

using namespace k3platform;

namespace {
const char* kLinkStyleSection = "[HyperLinkTextContactCustomerSupport]";

ErrorListDialogManager* alertQueue() { return ApplicationContext::GetInstance()->getErrorListDialogManager(); }

// Sizes the button to its title (48 points wider than the text needs) and
// moves it left by the width it gained plus `shift`; returns the gain.
float sizeButton(Button& button, const std::string& title, float shift) {
    button.setTitle(title);
    // The width is left open so that the title is measured on one line at the button's present
    // height.
    const Size measured = button.cell()->cellSizeForBounds(makeRect(0, 0, TextLayout::kUnbounded, button.bounds().size.height));
    Rect frame = button.frame();
    // A title 62 wide needs 110; in a button 80 wide the gain is 30. The left edge then moves 30
    // to the left and, with no shift, the right edge stays. A shorter title gives a negative gain.
    const float gain = static_cast<float>(measured.width + 48.0 - frame.size.width);
    frame.origin.x -= gain + shift;
    frame.size = {measured.width + 48.0, measured.height};
    button.setFrame(frame);
    return gain;
}

// Gives the field the text and the height it needs at its width, keeping its
// top edge, then moves it down by `shift` too; returns the height gained.
double sizeField(TextField& field, const std::string& text, double shift) {
    field.setStringValue(text);
    const Size measured = field.cellSizeForBounds(makeRect(0, 0, field.bounds().size.width, TextLayout::kUnbounded));
    Rect frame = field.frame();
    // The y axis runs upwards, so growing downwards means lowering the origin. A field 20 high
    // that needs 50, with a shift of 10, gains 30 and its origin drops by 40.
    const double gain = measured.height - frame.size.height;
    frame.origin.y -= gain + shift;
    frame.size.height = measured.height;
    field.setFrame(frame);
    return gain;
}

// Lowering the origin by what the height gains keeps the window's top edge in place; a negative
// amount pulls the bottom edge up.
void growWindow(Window& window, double by) {
    Rect frame = window.frame();
    frame.origin.y -= by;
    frame.size.height += by;
    window.setFrame(frame, true, true);
}
} // namespace

K3UnifiedErrorListWindowController* K3UnifiedErrorListWindowController::defaultUnifiedErrorListWindowController() {
    // Kept by the context, so the window goes with the module's life.
    auto& shared = ApplicationContext::GetInstance()->sharedErrorListWindowController;
    if (!shared) {
        // Kept only once loading has not thrown: one kept without its window
        // would never load it again.
        auto controller = std::make_unique<K3UnifiedErrorListWindowController>();
        controller->loadWindow();
        shared = std::move(controller);
    }
    return shared.get();
}

K3UnifiedErrorListWindowController* K3UnifiedErrorListWindowController::defaultUnifiedErrorListWindowControllerWithData(
    const AlertWithListData* alert) {
    K3UnifiedErrorListWindowController* shared = defaultUnifiedErrorListWindowController();
    // A null alert changes nothing, so the caller then gets the shared window with its former
    // content.
    shared->displayWithAlertData(alert);
    return shared;
}

K3UnifiedErrorListWindowController* K3UnifiedErrorListWindowController::currentUnifiedErrorListWindowControllerWithData() {
    // Asked first, so that a mere query does not reach GetInstance when there is no context.
    if (!ApplicationContext::InstanceExists()) return nullptr;
    return ApplicationContext::GetInstance()->sharedErrorListWindowController.get();
}

std::unique_ptr<K3UnifiedErrorListWindowController>
K3UnifiedErrorListWindowController::newUnifiedErrorListWindowControllerWithData(const AlertWithListData* alert) {
    auto controller = std::make_unique<K3UnifiedErrorListWindowController>();
    controller->loadWindow();
    // Does nothing when loading returned false; the caller then holds a controller whose window()
    // is null.
    controller->displayWithAlertData(alert);
    return controller;
}

K3UnifiedErrorListWindowController::K3UnifiedErrorListWindowController() = default;

K3UnifiedErrorListWindowController::~K3UnifiedErrorListWindowController() {
    // The window and the table are held by shared pointers and may outlive this object, so their
    // links back to it are cut first. A later close or reload would otherwise call a destroyed
    // controller.
    if (m_window) {
        m_window->setDelegate(nullptr);
        m_window->orderOut();
    }
    if (errorListTableView) {
        errorListTableView->setDataSource(nullptr);
        errorListTableView->setDelegate(nullptr);
    }
    m_errorMessages.clear();
}

bool K3UnifiedErrorListWindowController::loadWindow() {
    // A loaded window is kept. After a failed load m_window is null, so another call tries again.
    if (m_window) return true;
    // Cut short by an exception, it leaves no window: a window without all
    // its parts would pass for a loaded one.
    try {
        return connectWindow();
    } catch (...) {
        dropWindow();
        throw;
    }
}

// Also works on a half-connected window, hence the null tests. The delegates are cut before the
// pointers are released, because another holder may keep the objects alive.
void K3UnifiedErrorListWindowController::dropWindow() {
    if (m_window) m_window->setDelegate(nullptr);
    if (errorListTableView) {
        errorListTableView->setDataSource(nullptr);
        errorListTableView->setDelegate(nullptr);
    }
    m_window.reset();
    errorImageView.reset();
    headingField.reset();
    subheadingFiled.reset();
    doneButton.reset();
    cancelButton.reset();
    toggleButton.reset();
    errorListTableView.reset();
    errorListTableScrollView.reset();
    errorDetailsListContainerView.reset();
    customerSupportLink.reset();
}

bool K3UnifiedErrorListWindowController::connectWindow() {
    // The builder of this module's own copy, so the cells and the link are its classes.
    registerUnifiedErrorListNib();
    const auto nib = NibRegistry::load(kNibName, this);
    if (!nib) return false;
    m_window = nib->get<Window>("window");
    errorImageView = nib->get<ImageView>("errorImageView");
    headingField = nib->get<TextField>("headingField");
    subheadingFiled = nib->get<TextField>("subheadingFiled");
    doneButton = nib->get<Button>("doneButton");
    cancelButton = nib->get<Button>("cancelButton");
    toggleButton = nib->get<Button>("toggleButton");
    errorListTableView = nib->get<TableView>("errorListTableView");
    errorListTableScrollView = nib->get<ScrollView>("errorListTableScrollView");
    errorDetailsListContainerView = nib->get<View>("errorDetailsListContainerView");
    customerSupportLink = nib->get<KORHyperlinkTextField>("customerSupportLink");
    // Of the outlets, only toggleButton may be missing; the display code uses the others without
    // null tests. Resetting m_window marks the load as failed, which makes displayWithAlertData
    // return early.
    if (!m_window || !headingField || !subheadingFiled || !doneButton || !cancelButton || !errorListTableView ||
        !errorListTableScrollView || !errorDetailsListContainerView || !customerSupportLink || !errorImageView) {
        m_window.reset();
        return false;
    }
    m_window->setDelegate(this);
    errorListTableView->setDataSource(this);
    errorListTableView->setDelegate(this);
    // Comes after the outlets are checked, since it uses the table and the link without testing
    // them.
    awakeFromNib();
    return true;
}

void K3UnifiedErrorListWindowController::awakeFromNib() {
    _alertData.reset();
    m_errorMessages.clear();
    errorListTableView->setDoubleAction([this](TableView& table) { errorRowClicked(&table); });
    ApplicationContext::GetInstance()->getDisplayData();
    // Must be read before updateLink, which already places the link at this origin.
    linkRect = customerSupportLink->frame();
    updateLink(nullptr);
}

void K3UnifiedErrorListWindowController::displayWithAlertData(const AlertWithListData* alert) {
    if (!alert || !m_window) return;
    // The rows point into the copy about to be replaced: they go first.
    m_errorMessages.clear();
    // The table asks again and finds no rows while the old copy still exists.
    errorListTableView->reloadData();
    _alertData = std::make_unique<AlertWithListData>(*alert);
    // Closing the window without a button must give 0, not the code left by the previous alert.
    buttonClicked = 0;
    AlertWithListData& a = *_alertData;

    // A lone button is always the Done button; it answers as the button it stands for.
    m_doneCode = kAlertFirstButtonReturn;
    // With no OK text and the cancel text "Close", Done shows "Close" and answers with the second
    // button's code. With both texts empty the first button's code stays.
    if (a.okText.empty()) {
        a.okText = a.cancelText;
        a.cancelText.clear();
        if (!a.okText.empty()) m_doneCode = kAlertSecondButtonReturn;
    }

    const float doneGain = sizeButton(*doneButton, a.okText, 0);
    // Cancel moves left by Done's gain as well as its own, so the gap between the two stays the
    // same. Gains are measured from the current frames, so repeated displays do not add up.
    sizeButton(*cancelButton, a.cancelText, doneGain);

    // Done before the width is worked out below, because it sets the link's width. It gets the
    // controller's copy, whose link text it may replace.
    updateLink(a.context.empty() ? nullptr : &a);

    const Rect link = customerSupportLink->frame();
    // What the bottom row needs beyond the list's width. Buttons of 90 and 110 with a link 150
    // wide starting at 20 need 90 + 110 + 20 + 150 + 40 = 410; with a list 380 wide, 30 is added.
    // A Cancel button about to be hidden still counts.
    const float extra = static_cast<float>(cancelButton->frame().size.width + doneButton->frame().size.width +
                                           link.origin.x + link.size.width + 40.0 -
                                           errorListTableScrollView->frame().size.width);
    Rect frame = m_window->frame();
    // A negative extra narrows the window, but not below its minimum width.
    frame.size.width = std::max(frame.size.width + extra, m_window->minSize().width);
    m_window->setFrame(frame, false, false);

    cancelButton->setHidden(a.cancelText.empty());

    // From here on growth collects the changes in height, so that the window is resized once at
    // the end. The window's width is already set, because sizeField measures the text at the
    // field's present width.
    double growth = sizeField(*headingField, a.heading, 0);
    std::string sub = a.subHeading;
    if (a.type == AlertWithListData::AlertType::Modal) {
        // A modal alert hides the list, so its row headings become extra lines of the sub-heading.
        for (const auto& row : a.messages) sub += "\n" + row.heading;
    }
    // The heading's gain is passed as the shift, which keeps the gap between the fields. Gains of
    // 17 and 34 make a growth of 51.
    growth += sizeField(*subheadingFiled, sub, growth);

    m_errorMessages.clear();
    // The width change may have moved the link; null returns it to its anchor without a new width.
    updateLinkRect(nullptr);

    if (a.type == AlertWithListData::AlertType::Modal) {
        // The height is taken off only when the list goes from shown to hidden. With a list 200
        // high, the first modal alert takes 200 from growth and a second one in a row takes
        // nothing.
        if (!errorListTableScrollView->isHidden()) {
            errorListTableScrollViewHeight = errorListTableScrollView->frame().size.height;
            errorListTableScrollView->setHidden(true);
            growth -= errorListTableScrollViewHeight;
        }
    } else {
        if (errorListTableScrollView->isHidden()) {
            errorListTableScrollViewHeight = errorListTableScrollView->frame().size.height;
            errorListTableScrollView->setHidden(false);
            growth += errorListTableScrollViewHeight;
        }
        // Each row keeps the address of its message inside _alertData, so that vector must not
        // change while the rows exist.
        for (const auto& row : a.messages) m_errorMessages.push_back(std::make_shared<K3UnifiedErrorData>(&row));
        errorListTableView->reloadData();
    }

    // The list keeps its size and its distance from the bottom while the window grows.
    const unsigned mask = errorDetailsListContainerView->autoresizingMask();
    errorDetailsListContainerView->setAutoresizingMask(kViewMaxYMargin);
    growWindow(*m_window, growth);
    // toggleErrorListDisplayAction resizes the window later and relies on the list's own mask
    // being back.
    errorDetailsListContainerView->setAutoresizingMask(mask);
}

void K3UnifiedErrorListWindowController::updateLink(AlertWithListData* alert) {
    DisplayData* texts = ApplicationContext::GetInstance()->getDisplayData();
    // Without display data, the text and address of the support link are empty.
    const std::string help = texts ? texts->getHelp : std::string();
    std::string text;
    std::string address;
    if (alert) {
        // The marker as link text stands for the general help text. It is stored in the alert
        // copy, so the copy matches what is shown.
        if (alert->linkText == KORHyperlinkTextField::kNone) alert->linkText = help;
        text = alert->linkText;
        // The marker address: the field reports the click to its delegate.
        address = KORHyperlinkTextField::kNone;
    } else {
        text = help;
        address = texts ? texts->goContactCustomerSupport : std::string();
    }
    KORHyperlinkTextField& link = *customerSupportLink;
    // Text and address go into a temporary string that becomes the field's value in a later step.
    // The text goes in first, because the address is attached to that same text.
    link.setStringInTempAttributedString(text);
    link.setStyle(kLinkStyleSection, K3ContainerStyleMgr::GetInstance()->getStyleManager());
    link.setFontUnderLine(alert == nullptr);
    updateLinkRect(&text);
    link.setContextInTempAttributedStringForString(
        text, address, false, alert ? std::optional<std::string>(alert->context) : std::nullopt, std::nullopt);
    // Set or cleared on each call, since the shared window can pass from an alert with a context
    // to one without.
    link.setHyperlinkDelegate(alert ? this : nullptr);
    if (link.tempAttributedString()) link.setAttributedStringValue(*link.tempAttributedString());
    errorImageView->setImageName(alert ? "ts-app-icon-error" : "message_icon");
}

void K3UnifiedErrorListWindowController::updateLinkRect(const std::string* text) {
    Rect frame = customerSupportLink->frame();
    frame.origin = linkRect.origin;
    if (text) {
        // A text 93.2 wide gives 94 + 5 = 99; rounding up and the spare points leave room for its
        // end.
        frame.size.width = std::ceil(KORUtils::sizeRequiredForTextGivenString(*text, customerSupportLink->font()).width) + 5.0;
    }
    customerSupportLink->setFrame(frame);
}

void K3UnifiedErrorListWindowController::doneButtonAction(Button*) {
    // Stored before closing, because windowWillClose reads it to end the session.
    buttonClicked = m_doneCode;
    if (m_window) m_window->close();
}

void K3UnifiedErrorListWindowController::cancelButtonAction(Button*) {
    buttonClicked = kAlertSecondButtonReturn;
    if (m_window) m_window->close();
}

void K3UnifiedErrorListWindowController::toggleErrorListDisplayAction(Button* sender) {
    if (!sender || !m_window) return;
    if (sender->state() == kStateOff) {
        // The height is noted before the window shrinks, as the list may shrink with it. The other
        // state adds the same number back.
        errorListTableScrollViewHeight = errorListTableScrollView->frame().size.height;
        growWindow(*m_window, -errorListTableScrollViewHeight);
    } else if (sender->state() == kStateOn) {
        growWindow(*m_window, errorListTableScrollViewHeight);
    }
}

void K3UnifiedErrorListWindowController::errorRowClicked(TableView* sender) {
    if (!sender || !isLive(this)) return;
    const int selected = sender->selectedRow();
    // The selection may be negative when there is none, or past the end after the rows were
    // replaced, so it is checked before it serves as an index.
    if (selected < 0 || selected >= static_cast<int>(m_errorMessages.size())) return;
    const AlertWithListData::MessageDetails* row = m_errorMessages[static_cast<size_t>(selected)]->unifiedErrorMessage;
    // A double click anywhere in a row also comes here, so rows without link text are turned away.
    if (!row || row->linkText.empty()) return;
    ErrorListDialogManager* queue = alertQueue();
    if (!queue) return;
    // A modal window answers to its own alert's receiver, a floating one to the floating route.
    if (m_display) {
        queue->triggerDisplayClick(m_display, row->onActionMessage, row->context);
    } else {
        queue->triggerFloatClick(row->onActionMessage, row->context);
    }
}

int K3UnifiedErrorListWindowController::numberOfRowsInTableView(TableView&) {
    return static_cast<int>(m_errorMessages.size());
}

std::string K3UnifiedErrorListWindowController::objectValueForTableColumn(TableView&, const TableColumn* column,
                                                                          int row) {
    if (!column || column->identifier() != "error" || row < 0 || row >= static_cast<int>(m_errorMessages.size())) {
        return "";
    }
    // The text names the row object, and K3UnifiedErrorListCell::row turns it back into the object
    // if that is still live.
    return m_errorMessages[static_cast<size_t>(row)]->pointerText();
}

double K3UnifiedErrorListWindowController::heightOfRow(TableView& table, int row) {
    const auto& columns = table.tableColumns();
    // Needs two columns, because the first one's cell does the measuring at the second one's
    // width. With fewer, or with a bad row number, the table's default height is used.
    if (columns.size() < 2 || row < 0 || row >= static_cast<int>(m_errorMessages.size())) return table.rowHeight();
    TextFieldCell& cell = *columns[0]->dataCell();
    cell.setObjectValue(objectValueForTableColumn(table, columns[0].get(), row));
    // The data cell belongs to the column and not to a single row, so its text is put back after
    // measuring.
    const AttributedString saved = cell.attributedStringValue();
    cell.setAttributedStringValue(m_errorMessages[static_cast<size_t>(row)]->attributedString());
    // The height is left open while the text wraps: a column 304 wide is measured at 300.
    const Size measured = cell.cellSizeForBounds(makeRect(0, 0, columns[1]->width() - 4.0, TextLayout::kUnbounded));
    cell.setAttributedStringValue(saved);
    return std::max(measured.height, table.rowHeight());
}

// A floating window has no session of its own, and one in a session of another kind leaves that
// session running.
void K3UnifiedErrorListWindowController::windowWillClose(Window& window) {
    // Run as the application's modal window: the session ends with the button's code.
    if (ModalSession* session = ModalSessions::sessionFor(&window); session && session->kind == ModalKind::Window) {
        ModalSessions::stopSession(session->id, buttonClicked);
    }
}

bool K3UnifiedErrorListWindowController::UpdateEventData(std::map<std::string, std::string>*) {
    ErrorListDialogManager* queue = alertQueue();
    if (!_alertData || !queue) return false;
    // The record's type and m_display are separate facts: a record of modal type can also be shown
    // in a floating window, so both are tested.
    const bool modalKind = _alertData->type == AlertWithListData::AlertType::Modal;
    if (m_display) {
        if (modalKind) {
            queue->triggerDisplayLinkClick(m_display);
        } else {
            queue->triggerDisplayClick(m_display, _alertData->onActionMessage, _alertData->context);
        }
    } else {
        // On the floating route the suffix marks a modal record's link: the action "retry" is sent
        // as "retryLink", while other types send "retry".
        queue->triggerFloatClick(_alertData->onActionMessage + (modalKind ? "Link" : ""), _alertData->context);
    }
    return false;
}
