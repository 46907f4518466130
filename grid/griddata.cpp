/*
 * Implements the base grid model: a dummy data set of 100 columns by 1000 rows in which every cell
 * reads "data", with editing, undo, row states and row marks all off until a subclass overrides
 * them. It also keeps the state every view of one model shares: the cursor, the selection, a
 * bit-packed column width table, up to four registered view windows and the filter object. The
 * area fill, the TSV paste, the column search, the text measuring for width fitting and the sort
 * are built only on the virtual operations, so they run unchanged over any subclass, the filter
 * view included. The paste reads the text twice: one pass checks every target cell and the next
 * writes them, inside one undo group. CacheGridMeasurer passes the measuring questions on to a
 * character width cache.
 */
#include "grid/griddata.h"

#include <cstring>

#include "base/utf16.h"
#include "editor/textdraw.h"
#include "grid/gridfilter.h"
#include "regex/regex.h"

// Null unless set; the paste then skips this check and goes on to build its field buffer.
bool (*grid_paste_alloc_hook)(size_t bytes) = nullptr;

namespace {

// Packed as m_colWidths entries are: bit 15 set (shown) over 0x64, that is a shown column of 100
// pixels.
constexpr uint16_t kDefaultWidth = 0x8064;

// Counts UTF-16 units up to the terminator; a null pointer counts as 0.
size_t Len16(const char16_t* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

} // namespace

CGridData::CGridData() = default;

// The filter is owned by this model; DeleteFilter is the other place that frees it.
CGridData::~CGridData() {
    delete m_filter;
}

int CGridData::GetColCount() {
    return 100;
}
int CGridData::GetRowCount() {
    return 1000;
}
// Display, edit and copy text all chain down to this, so a subclass that overrides only GetText
// changes all three.
const char16_t* CGridData::GetText(int, int) {
    return u"data";
}
const char16_t* CGridData::GetDispText(int row, int col) {
    return GetText(row, col);
}
const char16_t* CGridData::GetEditText(int row, int col) {
    return GetText(row, col);
}
const char16_t* CGridData::GetCopyText(int row, int col) {
    return GetEditText(row, col);
}
int CGridData::IsValueCut(int, int) {
    return 0;
}

// Length in UTF-16 units of the copy text, plus, with countFlag, one more for each occurrence of
// code point ch. For example, "a\nb" with ch '\n' gives 3 + 1 = 4.
int CGridData::GetTextLength(int row, int col, int countFlag, uint32_t ch) {
    const char16_t* text = GetCopyText(row, col);
    if (!text) return 0;
    int len = static_cast<int>(Len16(text));
    if (countFlag) {
        for (const char16_t* p = text; *p;) {
            int units = 1;
            // Decoding by code point lets ch be a supplementary character that spans two units;
            // units then steps over both.
            if (utf16_decode(p, &units) == ch) ++len;
            p += units;
        }
    }
    return len;
}

int CGridData::IsNull(int, int) {
    return 0;
}
const char16_t* CGridData::GetColName(int) {
    return u"test";
}
const char16_t* CGridData::GetDispColName(int col) {
    return GetColName(col);
}
int CGridData::GetColDataSize(int) {
    return -1;
}
int CGridData::GetColScale(int) {
    return 0;
}
int CGridData::GetColType(int, int) {
    return 1;
}
int CGridData::IsColNullable(int) {
    return 1;
}
int CGridData::IsEditable() {
    return 0;
}
int CGridData::GetMaxInputLen(int, int) {
    return 1024;
}
int CGridData::InsertRows(int, int) {
    return 0;
}
int CGridData::DeleteRows(int, int) {
    return 0;
}
int CGridData::DeleteNullRows(int) {
    return 0;
}
void CGridData::SetAreaText(POINT, POINT, const char16_t*, int) {}
int CGridData::SetText(int, int, const char16_t*, int) {
    return 0;
}
int CGridData::IsCellEditable(int, int) {
    return 0;
}
void CGridData::BeginUndoGroup() {}
void CGridData::EndUndoGroup() {}
UndoBuffer* CGridData::GetUndoBuffer() {
    return nullptr;
}
int CGridData::IsInsertedRow(int) {
    return 0;
}
int CGridData::IsUpdatedRow(int) {
    return 0;
}
int CGridData::IsDeletedRow(int) {
    return 0;
}
int CGridData::IsCellModified(int, int) {
    return 0;
}
int CGridData::IsOriginalRow(int) {
    return 0;
}
int CGridData::IsNullRow(int) {
    return 0;
}
int CGridData::CanUndo() {
    return 0;
}
int CGridData::CanRedo() {
    return 0;
}
int CGridData::Undo() {
    return 0;
}
int CGridData::Redo() {
    return 0;
}
int CGridData::PasteText(const char16_t*) {
    return 0;
}
int CGridData::CanInsertRows() {
    return 0;
}
int CGridData::IsRowEditable(int) {
    return 0;
}
const char16_t* CGridData::GetOriginalText(int, int) {
    return u"";
}
int CGridData::GetRowHeaderWidth() {
    return 6;
}

const char16_t* CGridData::GetRowHeaderText(int row) {
    // 1-based and right-aligned in six places, matching GetRowHeaderWidth; each call overwrites
    // the one shared buffer.
    swprintf_s(m_rowHeader, u"%6d", row + 1);
    return m_rowHeader;
}

COLORREF CGridData::GetTextColor(int, int) {
    return m_textColor;
}
COLORREF CGridData::GetColHeaderTextColor(int) {
    return m_textColor;
}
int CGridData::HasCellBkColor(int, int) {
    return 0;
}
COLORREF CGridData::GetCellBkColor(int, int) {
    return 0xFFFFFF;
}

// Searches column names with regex in the given direction, wrapping round once; startCol itself is
// tested only with includeStart. With 5 columns, start 3 and direction 1 the order is 4, 0, 1, 2;
// backwards it is 2, 1, 0, 4. Only a result of exactly 1 from regex_test_str counts as a match.
int CGridData::FindColumn(int startCol, int* outCol, int direction, int includeStart, Regex* regex) {
    int n = GetColCount();
    auto test = [&](int c) { return regex_test_str(regex, GetColName(c)) == 1; };
    auto found = [&](int c) {
        if (outCol) *outCol = c;
        return 1;
    };
    if (includeStart && startCol >= 0 && startCol < n && test(startCol)) return found(startCol);
    if (direction == 1) {
        for (int c = startCol + 1; c < n; ++c)
            if (c >= 0 && test(c)) return found(c);
        for (int c = 0; c < startCol && c < n; ++c)
            if (test(c)) return found(c);
    } else {
        // The min keeps a startCol at or past the end from reading beyond the last column.
        for (int c = std::min(startCol - 1, n - 1); c >= 0; --c)
            if (test(c)) return found(c);
        for (int c = n - 1; c > startCol; --c)
            if (test(c)) return found(c);
    }
    return 0;
}

int CGridData::HasCursor() {
    // SetCursor stores row -1 when the model has no rows.
    return m_curRow != -1;
}

// A positive width shows the column with width & 0x7FFF pixels; zero or less hides it but keeps
// the stored pixels. A column outside the table is ignored.
void CGridData::SetColWidth(int col, int width) {
    if (col < 0 || col >= static_cast<int>(m_colWidths.size())) return;
    uint16_t& e = m_colWidths[static_cast<size_t>(col)];
    if (width > 0)
        e = static_cast<uint16_t>(0x8000 | (width & 0x7FFF));
    else
        e = static_cast<uint16_t>(e & 0x7FFF);
    // A shown entry with 0 pixels (width 32768 masks to 0) becomes the default 100 instead.
    if (e == 0x8000) e = kDefaultWidth;
}

int CGridData::GetColWidth(int col) {
    if (col < 0 || col >= static_cast<int>(m_colWidths.size())) return 100;
    uint16_t e = m_colWidths[static_cast<size_t>(col)];
    // A hidden column reads as 0 wide.
    return (e & 0x8000) ? (e & 0x7FFF) : 0;
}

// Takes the first empty slot of m_views; with all four slots taken, the window is not registered.
void CGridData::AddView(HWND wnd) {
    for (HWND& v : m_views)
        if (!v) {
            v = wnd;
            return;
        }
}

void CGridData::RemoveView(HWND wnd) {
    // Clears only the first slot holding wnd, so a window added twice needs two removals.
    for (HWND& v : m_views)
        if (v == wnd) {
            v = nullptr;
            return;
        }
}

const char16_t* CGridData::GetErrorMessage() {
    return u"";
}

void CGridData::Sort(const int* cols, const int* dirs, int keyCount) {
    // The order is computed in full first, then carried out by row exchanges.
    std::vector<int32_t> order;
    ComputeSortOrder(cols, dirs, keyCount, &order);
    ApplyOrderBySwaps(order);
}

const char16_t* CGridData::GetColTypeName(int) {
    return u"";
}
int CGridData::CanMarkRows() {
    return 0;
}
void CGridData::ClearRowMark(int) {}
void CGridData::SetRowMark(int) {}
int CGridData::IsRowMarked(int) {
    return 0;
}
void CGridData::SwapRows(int, int) {}

void CGridData::DeleteFilter() {
    // The model counts as unfiltered again once the filter object is gone.
    delete m_filter;
    m_filter = nullptr;
    m_filtered = 0;
}

void CGridData::AllocColumnWidths() {
    // The table only grows: new columns start at the default width, and entries of columns beyond
    // the count stay.
    size_t n = static_cast<size_t>(std::max(0, GetColCount()));
    if (m_colWidths.size() < n) m_colWidths.resize(n, kDefaultWidth);
}

void CGridData::SetCursor(int row, int col) {
    int rows = GetRowCount(), cols = GetColCount();
    // The clamps run in this order, so an empty model ends with row -1; with no columns, col goes
    // to -1 and then back to 0.
    if (row >= rows) row = rows - 1;
    if (row < 0) row = 0;
    if (col >= cols) col = cols - 1;
    if (col < 0) col = 0;
    if (rows <= 0) row = -1;
    m_curRow = row;
    m_curCol = col;
}

int CGridData::IsCursorInData() {
    return m_curCol >= 0 && m_curCol < GetColCount() && m_curRow >= 0 && m_curRow < GetRowCount();
}

void CGridData::BroadcastToViews(HWND sender, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Sent synchronously to each registered view except the sender.
    for (HWND v : m_views)
        if (v && v != sender) SendMessageW(v, msg, wParam, lParam);
}

bool CGridData::HasSelection() const {
    // Row -1 in the first corner means no selection; two equal corners select one cell, which does
    // not count.
    if (m_sel1.y < 0) return false;
    return !(m_sel1.x == m_sel2.x && m_sel1.y == m_sel2.y);
}

// Each character advances by its width plus the spacing, twice the spacing when it is at least
// WideThreshold wide. With spacing 1 and threshold 16, a width-8 character adds 9 and a width-16
// one adds 18.
int CGridData::MeasureText(const char16_t* text, int limit, HDC dc, GridMeasurer* m, const char16_t* end) {
    if (!text || !m) return 0;
    int spacing = m->Spacing(), wide = m->WideThreshold();
    auto advance = [&](uint32_t cp) {
        int w = m->CharWidth(dc, cp);
        return w + ((wide > 0 && w >= wide) ? 2 : 1) * spacing;
    };
    int sum = 0;
    for (const char16_t* p = text; (!end || p < end) && *p;) {
        // A line break ends the measure and adds the width of two 'x' characters, so cut text
        // reads as longer than its first line.
        if (*p == u'\r' || *p == u'\n') {
            sum += 2 * m->CharWidth(dc, u'x');
            break;
        }
        int units = 1;
        // With an end pointer, decoding is kept from reading a surrogate pair across it.
        uint32_t cp = end ? utf16_decode_bounded(p, end, &units) : utf16_decode(p, &units);
        sum += advance(cp);
        p += units;
        // Returns as soon as the limit is reached, so a long text costs no more than the limit
        // needs.
        if (sum >= limit) return limit;
    }
    return std::min(sum, limit);
}

namespace {

// The widest of the display texts of col over all rows, capped at limit. With trim, each text is
// measured only up to its first LF or terminator and without the spaces that end it there: "ab
// \ncd" is measured as "ab".
int MaxWidth(CGridData* g, int col, int limit, GridMeasurer* m, GridCancelState* cancel, bool trim) {
    int best = 0;
    int rows = g->GetRowCount();
    for (int r = 0; r < rows; ++r) {
        if (cancel) {
            while (cancel->load() == 2) Sleep(500);
            if (cancel->load() == 1) break;
        }
        const char16_t* text = g->GetDispText(r, col);
        if (!text) continue;
        const char16_t* end = nullptr;
        if (trim) {
            const char16_t* p = text;
            const char16_t* blanks = nullptr;
            for (; *p && *p != u'\n'; ++p) {
                if (*p == u' ') {
                    if (!blanks) blanks = p;
                } else {
                    // A non-space character ends the run, so only spaces right before the line end
                    // are cut.
                    blanks = nullptr;
                }
            }
            end = blanks ? blanks : p;
        }
        int w = g->MeasureText(text, limit, nullptr, m, end);
        if (w > best) best = w;
        // No row can be wider than the cap, so the rest are not read.
        if (best >= limit) break;
    }
    return best;
}

} // namespace

int CGridData::GetMaxColWidth(int col, int limit, GridMeasurer* m, GridCancelState* cancel) {
    return MaxWidth(this, col, limit, m, cancel, false);
}

int CGridData::GetMaxColWidthTrim(int col, int limit, GridMeasurer* m, GridCancelState* cancel) {
    return MaxWidth(this, col, limit, m, cancel, true);
}

const char16_t* CGridData::FormatStateRowHeader(int row, int sourceRow, CGridData* states) {
    // Seven characters either way: a state mark of one character takes the place of the first
    // digit. Updated wins over inserted, and inserted over deleted.
    const char16_t* fmt = u"%7d";
    if (states->IsUpdatedRow(sourceRow))
        fmt = u"*%6d";
    else if (states->IsInsertedRow(sourceRow))
        fmt = u"+%6d";
    else if (states->IsDeletedRow(sourceRow))
        fmt = u"-%6d";
    // The bound of 100 units is the size of m_rowHeader.
    fmt16::Bounded(m_rowHeader, 100, fmt, row + 1);
    return m_rowHeader;
}

void CGridData::SetAreaTextOver(POINT a, POINT b, const char16_t* text, int length) {
    // Fills the rectangle of rows a.y to b.y and columns between a.x and b.x with text; a length
    // below 0 means up to the terminator.
    if (b.y < a.y) return;
    if (!text) text = u"";
    size_t len = length < 0 ? Len16(text) : static_cast<size_t>(length);
    int c1 = std::min(a.x, b.x), c2 = std::max(a.x, b.x);
    bool differs = false;
    // When every editable cell already holds the text, nothing is written and no undo group is
    // opened.
    for (int r = a.y; r <= b.y && !differs; ++r)
        for (int c = c1; c <= c2 && !differs; ++c) {
            if (!IsCellEditable(r, c)) continue;
            const char16_t* cur = GetText(r, c);
            if (!cur) cur = u"";
            if (Len16(cur) != len || std::memcmp(cur, text, len * sizeof(char16_t)) != 0) differs = true;
        }
    if (!differs) return;
    BeginUndoGroup();
    // All editable cells are written within one undo group; cells that refuse edits are skipped.
    for (int r = a.y; r <= b.y; ++r)
        for (int c = c1; c <= c2; ++c)
            if (IsCellEditable(r, c)) SetText(r, c, text, static_cast<int>(len));
    EndUndoGroup();
}

namespace {

// Where the text goes after a field read by utf16_get_tsv_field: a TAB on to
// the next field of the line; a line end on to the next line, unless it is
// the last character of the text; the terminator ends the text. The line
// count and the paste both step by it.
enum class TsvNext { Field, Line, End };

TsvNext TsvNextAt(const char16_t* end) {
    // A line end that is the last character counts as the end, so "a\n" is one line, not two.
    if (*end == u'\t') return TsvNext::Field;
    if (!*end || !end[1]) return TsvNext::End;
    return TsvNext::Line;
}

bool SameText(const char16_t* cur, const char16_t* text, size_t len) {
    // A null cell text compares as empty.
    if (!cur) cur = u"";
    return Len16(cur) == len && std::memcmp(cur, text, len * sizeof(char16_t)) == 0;
}

} // namespace

int CGridData::PasteTextOver(const char16_t* text, bool swapped) {
    // Cleared first, so a paste that returns 0 leaves no reason from an earlier call.
    m_refusal.Empty();
    if (!text || !*text) return 0;
    int cols = GetColCount(), rows = GetRowCount();
    if (cols <= 0 || rows <= 0) return 0;
    int firstCol, lastCol, firstRow, lastRow;
    bool repeatLine = false, spreadOne = false;
    bool sel = HasSelection();
    // The first line's field count and the number of lines, read as the paste
    // reads them (a line break that ends the text starts no line).
    int firstLineFields = 1, lines = 1;
    for (const char16_t* p = text;;) {
        p = utf16_get_tsv_field(p, nullptr, 0);
        TsvNext next = TsvNextAt(p);
        if (next == TsvNext::End) break;
        if (next == TsvNext::Field && lines == 1) ++firstLineFields;
        if (next == TsvNext::Line) ++lines;
        ++p;
    }
    bool oneLine = lines == 1;
    if (!sel) {
        // Without a selection the paste starts at the cursor and may reach to the last column and
        // row.
        firstCol = m_curCol;
        firstRow = m_curRow;
        lastCol = cols - 1;
        lastRow = rows - 1;
    } else {
        firstCol = std::min(m_sel1.x, m_sel2.x);
        lastCol = std::max(m_sel1.x, m_sel2.x);
        firstRow = std::min(m_sel1.y, m_sel2.y);
        lastRow = std::max(m_sel1.y, m_sel2.y);
        if (swapped) {
            bool hasLf = false;
            for (const char16_t* q = text; *q; ++q)
                if (*q == u'\n') hasLf = true;
            // In the swapped view a text without LF is repeated down every selected row.
            repeatLine = !hasLf && lastRow > firstRow;
        } else if (firstLineFields > lastCol - firstCol + 1) {
            // The selection is widened to fit the first line's fields, up to the last column: a
            // selection over columns 2 to 3 with four fields, in a model of 10 columns, reaches to
            // column 5.
            lastCol = std::min(cols - 1, firstCol + firstLineFields - 1);
        }
        if (!swapped && oneLine && lastRow > firstRow) repeatLine = true;
        // One field per line over several selected columns is written into each of them.
        if (!swapped && firstLineFields == 1 && lastCol > firstCol) spreadOne = true;
    }
    // A cursor row of -1 (a model without rows) leaves nothing to paste into.
    if (firstRow < 0 || firstCol < 0) return 0;
    // Lines past the last row would be lost: the paste is refused whole
    // instead, before anything changes (a repeated line fills its rows).
    if (!repeatLine && lines > lastRow - firstRow + 1) {
        m_refusal = u"貼り付けるデータの行数が貼り付け先の行数を超えるため、貼り付けできません";
        return 1;
    }
    if (grid_paste_alloc_hook && !grid_paste_alloc_hook(0)) return 0;
    std::vector<char16_t> field;
    // Walks the fields to the cells they go to; put returns false to stop.
    auto walk = [&](auto put) {
        // Fields past lastCol are read but dropped. When spreading, only the field at firstCol is
        // written, once per selected column; later fields on its line are dropped.
        int row = firstRow, col = firstCol;
        const char16_t* p = text;
        for (;;) {
            const char16_t* end = utf16_get_tsv_field(p, nullptr, 0);
            // One unit more than the field's span, for the terminator utf16_get_tsv_field writes.
            size_t need = static_cast<size_t>(end - p) + 1;
            if (field.size() < need) field.resize(need);
            utf16_get_tsv_field(p, field.data(), static_cast<int>(std::min<size_t>(need, INT32_MAX)));
            const size_t len = Len16(field.data());
            if (spreadOne) {
                if (col == firstCol)
                    for (int c = firstCol; c <= lastCol; ++c)
                        if (!put(row, c, len)) return false;
            } else if (col <= lastCol) {
                if (!put(row, col, len)) return false;
            }
            ++col;
            p = end;
            TsvNext next = TsvNextAt(p);
            if (next == TsvNext::Field) {
                ++p;
                continue;
            }
            // A repeated line starts over from the text's start on the next row until lastRow has
            // been filled.
            if (repeatLine && row < lastRow) {
                ++row;
                col = firstCol;
                p = text;
                continue;
            }
            if (next == TsvNext::End) break;
            ++p;
            ++row;
            col = firstCol;
            if (row > lastRow) break;
        }
        return true;
    };
    // A field its cell would not take is refused before anything changes,
    // rather than leave that cell as it was among pasted ones: a value read
    // cut, or one longer than the cell takes. A field equal to the cell's
    // text changes nothing and passes.
    auto check = [&](int row, int col, size_t len) {
        const char16_t* v = field.data();
        // A non-editable cell refuses the paste only when it gives a reason and the field differs
        // from its text; otherwise it is skipped when writing.
        if (!IsCellEditable(row, col)) {
            const char16_t* why = GetEditRefusal(row, col);
            if (!why || !*why || SameText(GetText(row, col), v, len)) return true;
            m_refusal = why;
            return false;
        }
        // A negative maximum length counts as 0.
        if (len <= static_cast<size_t>(std::max(0, GetMaxInputLen(row, col))) ||
            SameText(GetText(row, col), v, len))
            return true;
        // The swapped view names the row by its header and counts by the column; the normal view
        // names the column and counts by the row.
        const char16_t* name = swapped ? GetRowHeaderText(row) : GetColName(col);
        m_refusal.Format(u"貼り付けるデータが項目の長さを超えるため、貼り付けできません(項目名:%s, %d行目)",
                         name ? name : u"", (swapped ? col : row) + 1);
        return false;
    };
    // The check pass stops at the first refusal, before any cell is written.
    if (!walk(check)) return 1;
    if (sel && !swapped && lastCol != std::max(m_sel1.x, m_sel2.x)) {
        // The selection corner on the right is moved to the widened last column.
        if (m_sel1.x >= m_sel2.x)
            m_sel1.x = lastCol;
        else
            m_sel2.x = lastCol;
    }
    BeginUndoGroup();
    // Cells that passed the check only because they are not editable are skipped here.
    walk([&](int row, int col, size_t len) {
        if (IsCellEditable(row, col)) SetText(row, col, field.data(), static_cast<int>(len));
        return true;
    });
    EndUndoGroup();
    return 0;
}

const char16_t* CGridData::GetEditRefusal(int, int) {
    // Empty: cells of this model give no reason for refusing edits.
    return u"";
}

void CGridData::RefreshFilterMap() {
    // Only a model that marks rows keeps its filter map in its marks; this base model never does.
    if (m_filter && m_filtered && CanMarkRows()) m_filter->RefreshMap();
}

int CGridData::SetFilter(int col, const char16_t* pattern, int matchCase, int matchWidth, int isRegex,
                         int* count, CString* err, int requireMatch) {
    bool made = false;
    // A filter created here is deleted again if the filtering fails, while an earlier filter
    // survives a failure.
    if (!m_filter) {
        m_filter = new CGridData_Filter(this);
        made = true;
    }
    if (m_filter->FilterData(col, pattern, matchCase, matchWidth, isRegex, count, err, requireMatch) != 0) {
        if (made) DeleteFilter();
        return 1;
    }
    m_filtered = 1;
    int rows = GetRowCount(), cols = GetColCount();
    // Once filtered, the cursor goes to the first row, in the column filtered on, clamped to the
    // columns there are.
    m_curRow = rows > 0 ? 0 : -1;
    m_curCol = std::max(0, std::min(col, cols - 1));
    return 0;
}

void CGridData::ClearFilter() {
    // The filter object stays; only the filtered state goes, with the column of the filter's
    // cursor kept.
    if (!m_filtered) return;
    int rows = GetRowCount(), cols = GetColCount();
    m_curRow = rows > 0 ? 0 : -1;
    m_curCol = std::max(0, std::min(m_filter ? m_filter->m_curCol : 0, cols - 1));
    m_filtered = 0;
}

int CacheGridMeasurer::CharWidth(HDC dc, uint32_t cp) {
    // Widths come from the cache, which may need the lazy device context when dc is null.
    return m_cache->GetWidth(dc, cp, m_lazy);
}
int CacheGridMeasurer::Spacing() const {
    return m_cache->m_spacing;
}
int CacheGridMeasurer::WideThreshold() const {
    return m_cache->m_doubleWidthThreshold;
}
