/*
 * Lays out and draws rows of text cells supplied by a data source. reloadData() fixes the number
 * of rows and their heights in m_heights, which selection, geometry and drawing rely on until the
 * next reload; cell text is asked for afresh whenever a cell is prepared. Each column has a single
 * cell object reused for all its rows, so a prepared cell is good only until the next one of that
 * column is prepared.
 */
#include "platform/TableView.h"

#include "platform/Graphics.h"
#include "platform/TextLayout.h"

#include <algorithm>

namespace k3platform {

Size TextFieldCell::cellSizeForBounds(const Rect& bounds) const {
    touch();
    // The 4 points match the inset of 2 on each side when drawing: bounds 100 wide wrap the text
    // at 96, and text 60 wide is reported as 64. Bounds narrower than 4 give a width of 0, not a
    // negative one.
    const TextLayout layout(m_text, {std::max(0.0, bounds.size.width - 4), TextLayout::kUnbounded}, 0, m_font);
    return {layout.usedRect().size.width + 4, layout.usedRect().size.height};
}

void TextFieldCell::drawWithFrame(const Rect& frame, View* controlView) { touch(); drawInteriorWithFrame(frame, controlView); }

void TextFieldCell::drawInteriorWithFrame(const Rect& frame, View*) {
    touch();
    if (GraphicsContext* ctx = GraphicsContext::current()) ctx->drawText(m_text, insetRect(frame, 2, 0));
}

unsigned TextFieldCell::hitTestForEvent(const Event& event, const Rect& cellFrame, View* controlView) {
    touch();
    // Without a view the window point cannot be converted to the cell frame's coordinates, so
    // nothing is hit.
    if (!controlView) return kCellHitNone;
    const Point p = controlView->convertPointFromWindow(event.locationInWindow);
    return cellFrame.contains(p) ? kCellHitContentArea : kCellHitNone;
}

bool TextFieldCell::trackMouse(const Event&, const Rect&, View*, bool) { touch(); return true; }

double TableViewDelegate::heightOfRow(TableView& table, int) { return table.rowHeight(); }

void TableView::addTableColumn(std::shared_ptr<TableColumn> column) {
    touch();
    if (column) m_columns.push_back(std::move(column));
}

int TableView::columnWithIdentifier(const std::string& identifier) const {
    touch();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i]->identifier() == identifier) return static_cast<int>(i);
    }
    return -1;
}

TableColumn* TableView::tableColumnWithIdentifier(const std::string& identifier) const {
    touch();
    const int i = columnWithIdentifier(identifier);
    return i < 0 ? nullptr : m_columns[static_cast<size_t>(i)].get();
}

void TableView::reloadData() {
    touch();
    ++m_reloads;
    m_heights.clear();
    m_firstColumnValues.clear();
    // No data source, or a negative count from it, means an empty table.
    const int rows = m_dataSource ? std::max(0, m_dataSource->numberOfRowsInTableView(*this)) : 0;
    for (int r = 0; r < rows; ++r) {
        // numberOfRows() is the size of m_heights, so a delegate or data source that asks for it
        // during the reload sees only the rows measured so far.
        m_heights.push_back(m_delegate ? m_delegate->heightOfRow(*this, r) : m_rowHeight);
        if (!m_columns.empty()) m_firstColumnValues.push_back(m_dataSource->objectValueForTableColumn(*this, m_columns[0].get(), r));
    }
    // Selection is kept by index, not by content: row 4 is deselected when 3 rows remain, while
    // row 1 stays selected even if it now shows other data.
    if (m_selected >= rows) m_selected = -1;
}

double TableView::heightOfRow(int row) const {
    touch();
    return row >= 0 && row < numberOfRows() ? m_heights[static_cast<size_t>(row)] : 0;
}

void TableView::selectRow(int row) {
    touch();
    // -1 passes this test, which is how the selection is cleared.
    if (row < -1 || row >= numberOfRows()) return;
    m_selected = row;
}

void TableView::performDoubleAction() {
    touch();
    if (m_doubleAction) {
        // The copy keeps the callable alive if the action calls setDoubleAction() while it runs.
        auto action = m_doubleAction;
        action(*this);
    }
}

Rect TableView::rectOfRow(int row) const {
    touch();
    if (row < 0 || row >= numberOfRows()) return {};
    double top = 0;
    for (int r = 0; r < row; ++r) top += m_heights[static_cast<size_t>(r)];
    const double h = m_heights[static_cast<size_t>(row)];
    // Rows count down from the top while y grows upward: in a table 100 high with rows of 17, row
    // 1 has 17 above it and gets y = 100 - 17 - 17 = 66.
    return makeRect(0, bounds().size.height - top - h, bounds().size.width, h);
}

Rect TableView::frameOfCell(int column, int row) const {
    touch();
    if (column < 0 || column >= static_cast<int>(m_columns.size())) return {};
    Rect r = rectOfRow(row);
    // A row outside the table comes back empty from rectOfRow() and must stay so, not gain a
    // column's width below.
    if (r.isEmpty()) return {};
    double x = 0;
    for (int c = 0; c < column; ++c) x += m_columns[static_cast<size_t>(c)]->width();
    r.origin.x = x;
    r.size.width = m_columns[static_cast<size_t>(column)]->width();
    return r;
}

TextFieldCell* TableView::preparedCellAtColumn(int column, int row) {
    touch();
    if (column < 0 || column >= static_cast<int>(m_columns.size()) || row < 0 || row >= numberOfRows()) return nullptr;
    const auto& col = m_columns[static_cast<size_t>(column)];
    TextFieldCell* cell = col->dataCell().get();
    // This replaces whatever attributed text the shared cell held for the row before.
    cell->setObjectValue(m_dataSource ? m_dataSource->objectValueForTableColumn(*this, col.get(), row) : std::string());
    cell->setHighlighted(row == m_selected);
    cell->setControlView(this);
    return cell;
}

void TableView::drawRect(GraphicsContext& ctx, const Rect&) {
    touch();
    // The cells draw to GraphicsContext::current(), so ctx has to be the current one while they
    // run.
    ScopedCurrentContext current(ctx);
    // The dirty rectangle is not used; each call goes through all rows and columns.
    for (int r = 0; r < numberOfRows(); ++r) {
        for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
            if (TextFieldCell* cell = preparedCellAtColumn(c, r)) cell->drawWithFrame(frameOfCell(c, r), this);
        }
    }
}

std::string TableView::dumpAttributes() const {
    std::string out = "rows=" + std::to_string(numberOfRows());
    if (m_selected >= 0) out += " selected=" + std::to_string(m_selected);
    return out;
}

void ScrollView::setDocumentView(std::shared_ptr<View> v) {
    touch();
    // The old document leaves the view tree before its pointer is dropped; a null argument then
    // leaves the scroll view without a document.
    if (m_document) m_document->removeFromSuperview();
    m_document = std::move(v);
    if (m_document) addSubview(m_document);
}

} // namespace k3platform
