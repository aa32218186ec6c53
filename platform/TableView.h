// Table views of text cells, and scroll views. Rows run from the top of the
// table down (row 0 at the top); all rectangles are in the table's own,
// unflipped coordinates. Each column has a prototype cell that the table
// prepares for a row (object value from the data source, highlighted when the
// row is selected) before it measures, draws or hit-tests it.
#pragma once

#include "platform/AttributedString.h"
#include "platform/Event.h"
#include "platform/Font.h"
#include "platform/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace k3platform {

// Hit-test results of a cell, numbered as the platform numbers them.
inline constexpr unsigned kCellHitNone = 0;
inline constexpr unsigned kCellHitContentArea = 1;
inline constexpr unsigned kCellHitEditableTextArea = 2;
inline constexpr unsigned kCellHitTrackableArea = 4;

class TextFieldCell : public Object {
public:
    std::string className() const override { return "NSTextFieldCell"; }

    // The object value is text; setting it replaces the attributed value with plain text.
    const std::string& objectValue() const { touch(); return m_text.string(); }
    void setObjectValue(const std::string& v) { touch(); m_text = AttributedString(v); }
    const AttributedString& attributedStringValue() const { touch(); return m_text; }
    void setAttributedStringValue(AttributedString s) { touch(); m_text = std::move(s); }
    const Font& font() const { touch(); return m_font; }
    void setFont(Font f) { touch(); m_font = std::move(f); }
    bool isHighlighted() const { touch(); return m_highlighted; }
    void setHighlighted(bool on) { touch(); m_highlighted = on; }
    View* controlView() const { touch(); return m_controlView; }
    void setControlView(View* v) { touch(); m_controlView = v; }

    // The text wrapped in the bounds' width less 4, unbounded height; plus the 4 points.
    virtual Size cellSizeForBounds(const Rect& bounds) const;
    virtual void drawWithFrame(const Rect& frame, View* controlView);
    // Draws the text inset by 2 horizontally.
    virtual void drawInteriorWithFrame(const Rect& frame, View* controlView);
    // Content area when the event's point lies in the cell frame, else none.
    virtual unsigned hitTestForEvent(const Event& event, const Rect& cellFrame, View* controlView);
    // The plain cell tracks nothing: the mouse goes up where it went down.
    virtual bool trackMouse(const Event& event, const Rect& cellFrame, View* controlView, bool untilMouseUp);

private:
    AttributedString m_text;
    Font m_font = Font::systemFont(13);
    bool m_highlighted = false;
    View* m_controlView = nullptr;
};

class TableColumn : public Object {
public:
    explicit TableColumn(std::string identifier, double width = 100)
        : m_identifier(std::move(identifier)), m_width(width), m_cell(std::make_shared<TextFieldCell>()) {}
    std::string className() const override { return "NSTableColumn"; }
    const std::string& identifier() const { touch(); return m_identifier; }
    double width() const { touch(); return m_width; }
    void setWidth(double w) { touch(); m_width = w; }
    const std::string& title() const { touch(); return m_title; }
    void setTitle(std::string t) { touch(); m_title = std::move(t); }
    const std::shared_ptr<TextFieldCell>& dataCell() const { touch(); return m_cell; }
    void setDataCell(std::shared_ptr<TextFieldCell> cell) {
        if (cell) m_cell = std::move(cell);
    }

private:
    std::string m_identifier;
    double m_width;
    std::string m_title;
    std::shared_ptr<TextFieldCell> m_cell;
};

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInTableView(TableView& table) = 0;
    virtual std::string objectValueForTableColumn(TableView& table, const TableColumn* column, int row) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The table's row height unless the delegate says otherwise.
    virtual double heightOfRow(TableView& table, int row);
};

class TableView : public View {
public:
    using Action = std::function<void(TableView&)>;
    explicit TableView(Rect frame = {}, std::string className = "NSTableView") : View(frame, std::move(className)) {}

    void addTableColumn(std::shared_ptr<TableColumn> column);
    const std::vector<std::shared_ptr<TableColumn>>& tableColumns() const { touch(); return m_columns; }
    // -1 when there is no column of that identifier.
    int columnWithIdentifier(const std::string& identifier) const;
    TableColumn* tableColumnWithIdentifier(const std::string& identifier) const;

    TableViewDataSource* dataSource() const { touch(); return m_dataSource; }
    void setDataSource(TableViewDataSource* ds) { touch(); m_dataSource = ds; }
    TableViewDelegate* delegate() const { touch(); return m_delegate; }
    void setDelegate(TableViewDelegate* d) { touch(); m_delegate = d; }

    double rowHeight() const { touch(); return m_rowHeight; }
    void setRowHeight(double h) { touch(); m_rowHeight = h; }
    // Asks the data source for the rows and the delegate for their heights again.
    void reloadData();
    int reloadCount() const { touch(); return m_reloads; }
    int numberOfRows() const { touch(); return static_cast<int>(m_heights.size()); }
    double heightOfRow(int row) const;

    int selectedRow() const { touch(); return m_selected; }
    // -1 clears the selection; a row outside the table is ignored.
    void selectRow(int row);
    int clickedRow() const { touch(); return m_clicked; }
    void setClickedRow(int row) { touch(); m_clicked = row; }
    void setDoubleAction(Action a) { touch(); m_doubleAction = std::move(a); }
    // Runs the double action (a double click on a row).
    void performDoubleAction();

    Rect rectOfRow(int row) const;
    Rect frameOfCell(int column, int row) const;
    // The column's cell made ready for the row; null for a column or row outside the table.
    TextFieldCell* preparedCellAtColumn(int column, int row);

    void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
    std::string dumpAttributes() const override;

private:
    std::vector<std::shared_ptr<TableColumn>> m_columns;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    double m_rowHeight = 17.0;
    std::vector<double> m_heights;
    std::vector<std::string> m_firstColumnValues;  // for the dump
    int m_reloads = 0;
    int m_selected = -1;
    int m_clicked = -1;
    Action m_doubleAction;
};

class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {}) : View(frame, "NSScrollView") {}
    const std::shared_ptr<View>& documentView() const { touch(); return m_document; }
    void setDocumentView(std::shared_ptr<View> v);
    bool hasVerticalScroller() const { touch(); return m_vertical; }
    void setHasVerticalScroller(bool on) { touch(); m_vertical = on; }

private:
    std::shared_ptr<View> m_document;
    bool m_vertical = true;
};

} // namespace k3platform
