/*
 * Implements CGridData_Filter, a view over a source CGridData that shows the source rows whose
 * text in one column matches a literal or a regular expression. FilterData scans the column a
 * batch at a time, collects the source numbers of the matching rows, and keeps them with the
 * condition in one malloc'ed GridFilterCond block whose map follows its header; filtered row i
 * then reads source row m_map[i]. Most questions about cells go to the source through SourceRow,
 * while row insertion and deletion are refused, and the paste and area fill run the base
 * algorithms over the forwarded SetText. A source that marks rows gets the matches as marks, and
 * RefreshMap rebuilds the map from those marks, as Sort does after reordering.
 */
#include "grid/gridfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/width.h"
#include "grid/editgrid.h"
#include "grid/literalscan.h"
#include "regex/regex.h"

// One zeroed block: the header, then room for rows map entries. size records the whole block so
// Copy and the restore can duplicate it.
GridFilterCond* GridFilterCond::Alloc(int rows) {
    size_t bytes = BytesFor(rows);
    auto* c = static_cast<GridFilterCond*>(std::calloc(1, bytes));
    if (!c) return nullptr;
    c->size = static_cast<int64_t>(bytes);
    c->rowCount = rows;
    // The map lives right after the header in the same block, so one free releases both.
    c->map = reinterpret_cast<int32_t*>(c + 1);
    return c;
}

GridFilterCond* GridFilterCond::Copy(const void* bytes, size_t size) {
    // A size smaller than the header is refused with null.
    if (size < sizeof(GridFilterCond)) return nullptr;
    auto* c = static_cast<GridFilterCond*>(std::malloc(size));
    if (!c) return nullptr;
    std::memcpy(c, bytes, size);
    // The copied map pointer still points into the old block, so it is pointed again into the
    // copy.
    c->map = reinterpret_cast<int32_t*>(c + 1);
    return c;
}

CGridData_Filter::CGridData_Filter(CGridData* source) : m_source(source) {
    // The filter view draws with the source's style.
    if (source) m_styleInUse = source->m_styleInUse;
}

CGridData_Filter::~CGridData_Filter() {
    std::free(m_cond);
}

void CGridData_Filter::DropCondition() {
    std::free(m_cond);
    m_cond = nullptr;
    m_map = nullptr;
    m_rowCount = 0;
    m_curRow = m_curCol = 0;
    // Row -1 in both selection corners: no selection.
    m_sel1.y = m_sel2.y = -1;
}

int CGridData_Filter::FilterData(int col, const char16_t* pattern, int matchCase, int matchWidth, int isRegex,
                                 int* count, CString* err, int requireMatch) {
    // Every failure leaves m_cond as it was and reports its message through err.
    auto fail = [&](const char16_t* msg) {
        if (err) *err = msg;
        return 1;
    };
    if (err) err->Empty();
    if (count) *count = 0;
    if (!m_source || m_source->GetRowCount() <= 0) return fail(u"データがありません");
    if (!pattern) pattern = u"";
    size_t plen = 0;
    while (pattern[plen]) ++plen;
    // Patterns of 1024 units or more are refused before compiling.
    if (plen >= 1024) return fail(u"検索条件の文字列が長すぎます");
    // Case and width are folded unless the caller asks for them to match exactly.
    int flags = (matchCase ? 0 : REGEX_IGNORE_CASE) | (matchWidth ? 0 : REGEX_IGNORE_WIDTH);
    Regex* re = isRegex ? regex_compile(pattern, flags) : regex_compile_literal(pattern, flags);
    if (!re) return fail(u"不正な正規表現です");
    // A literal goes straight to the literal searcher: the same matches
    // without a subject set up per row. Without the width fold's flag the
    // pattern and each text are width-folded first (unit for unit).
    LiteralSearcher* lit = nullptr;
    bool foldWidth = !matchWidth;
    // An empty literal gets no searcher and goes down the regex paths.
    if (!isRegex && plen > 0) {
        std::u16string p(pattern, plen);
        if (foldWidth)
            for (char16_t& c : p) c = static_cast<char16_t>(width_fold_char(c));
        lit = literal_searcher_create(p.data(), static_cast<int64_t>(plen), !matchCase);
    }
    std::u16string folded;
    int rows = m_source->GetRowCount();
    std::vector<int32_t> hits;
    try {
        // The reserve is only an estimate of one hit per 16 rows; hits can still grow past it.
        hits.reserve(static_cast<size_t>(rows) / 16 + 16);
    } catch (const std::bad_alloc&) {
        literal_searcher_destroy(lit);
        regex_free(&re);
        return fail(u"malloc error (CGridData_Filter::FilterData)");
    }
    // The texts of the column tested, a batch of rows at a time (the
    // editable model's read from its row records): each(texts, n, &keep)
    // sets bit i of keep for a row kept, or returns -2, which stops the
    // filter.
    auto* editable = dynamic_cast<CEditableGridData*>(m_source);
    auto scan = [&](auto each) {
        const char16_t* texts[gridscan::kBatch];
        // Bit i of keep stands for row first + i. Hits are pushed lowest bit first and batch by
        // batch, so they come out ascending: keep 0b101 at first 64 adds rows 64 and 66.
        for (int first = 0; first < rows; first += gridscan::kBatch) {
            const int n = std::min(gridscan::kBatch, rows - first);
            if (editable) {
                editable->GetTexts(first, n, col, texts);
            } else {
                for (int i = 0; i < n; ++i) {
                    const char16_t* t = m_source->GetText(first + i, col);
                    texts[i] = t ? t : u"";
                }
            }
            uint64_t keep = 0;
            if (each(texts, n, &keep) == -2) return -2;
            try {
                for (; keep; keep &= keep - 1) hits.push_back(first + __builtin_ctzll(keep));
            } catch (const std::bad_alloc&) {
                // -1 is the allocation failure; -2 passes on from each.
                return -1;
            }
        }
        return 0;
    };
    // A test of one text: rc 1 keeps the row, -2 stops the filter.
    auto eachOf = [](auto test) {
        return [test](const char16_t* const* texts, int n, uint64_t* keep) {
            for (int i = 0; i < n; ++i) {
                const int rc = test(texts[i]);
                if (rc == -2) return -2;
                if (rc == 1) *keep |= uint64_t{1} << i;
            }
            return 0;
        };
    };
    // A literal compared unit for unit (no width fold) is looked for by the
    // scan the model's find uses, set up once here.
    gridscan::LiteralScan direct;
    int status;
    if (lit && !foldWidth && direct.Prepare(re, pattern)) {
        auto with = [&](auto holds) {
            return scan([&](const char16_t* const* texts, int n, uint64_t* keep) {
                *keep = holds(texts, n);
                return 0;
            });
        };
        using Texts = const char16_t* const*;
        // Folds() and Pair() pick one of four instances of HoldsEach, fixed for the whole scan.
        if (direct.Folds())
            status = direct.Pair()
                         ? with([&](Texts t, int n) { return direct.HoldsEach<true, true>(t, n); })
                         : with([&](Texts t, int n) { return direct.HoldsEach<true, false>(t, n); });
        else
            status = direct.Pair()
                         ? with([&](Texts t, int n) { return direct.HoldsEach<false, true>(t, n); })
                         : with([&](Texts t, int n) { return direct.HoldsEach<false, false>(t, n); });
    } else if (lit && !foldWidth) {
        // A literal compared unit for unit whose scan could not be prepared goes to the searcher,
        // one text at a time.
        status = scan(eachOf([&](const char16_t* text) { return literal_searcher_find(lit, text) ? 1 : 0; }));
    } else if (lit) {
        status = scan(eachOf([&](const char16_t* text) {
            size_t n = 0;
            bool wide = false;
            for (; text[n]; ++n)
                if (text[n] >= 0x2018) wide = true;
            const char16_t* subject = text;
            if (wide) {
                folded.assign(text, n);
                for (char16_t& c : folded) c = static_cast<char16_t>(width_fold_char(c));
                subject = folded.data();
            }
            return literal_searcher_search(lit, subject, static_cast<int64_t>(n)) ? 1 : 0;
        }));
    } else if (const char16_t req = re->required_unit; req && !re->required_also[1]) {
        // A text without the unit every match holds (nor the one unit that
        // may stand for it) is no match: the scan, set up once, tells so
        // without the engine's call. Other texts go to the engine. Where
        // most texts hold the unit the scan is a pass for nothing: it stops
        // once more than half of the texts it read (64 or more) held it.
        gridscan::UnitScan unit;
        unit.Prepare(req, re->required_also[0] ? re->required_also[0] : req);
        int read = 0, held = 0;
        status = scan([&](const char16_t* const* texts, int n, uint64_t* keep) {
            // Once read is -1 the unit scan is off, and every text of a batch goes to the engine.
            // After 64 texts of which 40 held the unit, 80 > 64 turns it off.
            uint64_t candidates = gridscan::AllOf(n);
            if (read >= 0) {
                candidates = unit.HoldsEach(texts, n);
                held += __builtin_popcountll(candidates);
                read += n;
                if (read >= 64 && 2 * held > read) read = -1;
            }
            for (; candidates; candidates &= candidates - 1) {
                const int i = __builtin_ctzll(candidates);
                const int rc = regex_test_str(re, texts[i]);
                if (rc == -2) return -2;
                if (rc == 1) *keep |= uint64_t{1} << i;
            }
            return 0;
        });
    } else {
        // Any result other than 1 or -2 drops the row.
        status = scan(eachOf([&](const char16_t* text) { return regex_test_str(re, text); }));
    }
    // Both search objects are freed on every path: here on failure, below on success.
    if (status != 0) {
        literal_searcher_destroy(lit);
        regex_free(&re);
        return fail(status == -2 ? u"検索条件が複雑すぎます"
                                 : u"malloc error (CGridData_Filter::FilterData)");
    }
    literal_searcher_destroy(lit);
    regex_free(&re);
    // No hits with requireMatch fails and keeps the previous condition; without it an empty map is
    // kept.
    if (requireMatch && hits.empty()) return fail(u"フィルタの条件に一致するレコードがありません");
    GridFilterCond* cond = GridFilterCond::Alloc(static_cast<int>(hits.size()));
    if (!cond) return fail(u"malloc error (CGridData_Filter::FilterData)");
    cond->column = col;
    std::memcpy(cond->pattern, pattern, (plen + 1) * sizeof(char16_t));
    cond->matchCase = matchCase;
    cond->matchWidth = matchWidth;
    cond->isRegex = isRegex;
    if (!hits.empty()) std::memcpy(cond->map, hits.data(), hits.size() * sizeof(int32_t));
    // The old condition is freed only after the new one is complete, so every failure above leaves
    // the filter as it was.
    std::free(m_cond);
    m_cond = cond;
    m_map = cond->map;
    m_rowCount = cond->rowCount;
    if (count) *count = m_rowCount;
    if (auto* ed = dynamic_cast<CEditableGridData*>(m_source)) {
        // An editable source takes the hits as marks in one call; other sources that mark rows
        // have all marks cleared, then the hits set.
        ed->MarkRows(hits.data(), static_cast<int>(hits.size()));
    } else if (m_source->CanMarkRows()) {
        for (int r = 0; r < rows; ++r) m_source->ClearRowMark(r);
        for (int32_t r : hits) m_source->SetRowMark(r);
    }
    return 0;
}

int CGridData_Filter::FilterDataStub(CString* err) {
    // Always fails: a filter does not filter itself again through SetFilter.
    if (err) *err = u"DO NOT USE CGridData_Filter::FilterData";
    return 1;
}

int CGridData_Filter::RestoreGridDataFilterCond(CGridData* source, const GridFilterCond* cond, CString* err) {
    bool made = false;
    if (!source->m_filter) {
        source->m_filter = new CGridData_Filter(source);
        made = true;
    }
    CGridData_Filter* f = source->m_filter;
    int64_t size = 0;
    // Reads the block's leading int64 size, as Alloc writes it, through memcpy so the pointer need
    // not be aligned.
    std::memcpy(&size, cond, sizeof(size));
    GridFilterCond* copy = GridFilterCond::Copy(cond, static_cast<size_t>(size));
    if (!copy) {
        if (err) *err = u"malloc error (CGridData_Filter::RestoreGridDataFilterCond)";
        // Only a filter created by this call is deleted again.
        if (made) source->DeleteFilter();
        return 1;
    }
    std::free(f->m_cond);
    f->m_cond = copy;
    f->m_map = copy->map;
    f->m_rowCount = copy->rowCount;
    if (auto* ed = dynamic_cast<CEditableGridData*>(source)) {
        ed->MarkRows(copy->map, copy->rowCount);
    } else if (source->CanMarkRows()) {
        int rows = source->GetRowCount();
        for (int r = 0; r < rows; ++r) source->ClearRowMark(r);
        for (int i = 0; i < copy->rowCount; ++i) source->SetRowMark(copy->map[i]);
    }
    source->m_filtered = 1;
    int rows = source->GetRowCount(), cols = source->GetColCount();
    source->m_curRow = rows > 0 ? 0 : -1;
    // The cursor goes to the first row, in the column of the restored condition, clamped to the
    // columns there are.
    source->m_curCol = std::max(0, std::min(static_cast<int>(copy->column), cols - 1));
    return 0;
}

void CGridData_Filter::RefreshMap() {
    // Rebuilds the map from the source's row marks; without marks or a condition there is nothing
    // to read.
    if (!m_source || !m_source->CanMarkRows() || !m_cond) return;
    int rows = m_source->GetRowCount();
    std::vector<int32_t> marked;
    if (auto* ed = dynamic_cast<CEditableGridData*>(m_source)) {
        ed->MarkedRows(&marked);
    } else {
        for (int r = 0; r < rows; ++r)
            if (m_source->IsRowMarked(r)) marked.push_back(r);
    }
    int n = static_cast<int>(marked.size());
    // A new block is made only when the count changes; the header is copied over, keeping column,
    // pattern and flags, then size, count and map are set for the new block.
    if (n != m_cond->rowCount) {
        GridFilterCond* c = GridFilterCond::Alloc(n);
        // On allocation failure the old map stays in use.
        if (!c) return;
        std::memcpy(c, m_cond, sizeof(GridFilterCond));
        c->size = static_cast<int64_t>(GridFilterCond::BytesFor(n));
        c->rowCount = n;
        c->map = reinterpret_cast<int32_t*>(c + 1);
        std::free(m_cond);
        m_cond = c;
    }
    // With the count unchanged, the marks overwrite the map in place.
    if (n) std::memcpy(m_cond->map, marked.data(), marked.size() * sizeof(int32_t));
    m_map = m_cond->map;
    m_rowCount = n;
}

int CGridData_Filter::GetRowCount() {
    // The number of rows in the map, not the source's count.
    return m_rowCount;
}
int CGridData_Filter::GetColCount() {
    return m_source->GetColCount();
}
const char16_t* CGridData_Filter::GetColName(int col) {
    return m_source->GetColName(col);
}
int CGridData_Filter::GetColDataSize(int col) {
    return m_source->GetColDataSize(col);
}
int CGridData_Filter::GetColScale(int col) {
    return m_source->GetColScale(col);
}
int CGridData_Filter::IsEditable() {
    return m_source->IsEditable();
}
void CGridData_Filter::SetColWidth(int col, int width) {
    m_source->SetColWidth(col, width);
}
int CGridData_Filter::GetColWidth(int col) {
    return m_source->GetColWidth(col);
}
void CGridData_Filter::BeginUndoGroup() {
    m_source->BeginUndoGroup();
}
void CGridData_Filter::EndUndoGroup() {
    m_source->EndUndoGroup();
}
UndoBuffer* CGridData_Filter::GetUndoBuffer() {
    return m_source->GetUndoBuffer();
}
int CGridData_Filter::CanUndo() {
    return m_source->CanUndo();
}
int CGridData_Filter::CanRedo() {
    return m_source->CanRedo();
}
const char16_t* CGridData_Filter::GetText(int row, int col) {
    return m_source->GetText(SourceRow(row), col);
}
const char16_t* CGridData_Filter::GetDispText(int row, int col) {
    return m_source->GetDispText(SourceRow(row), col);
}
const char16_t* CGridData_Filter::GetEditText(int row, int col) {
    return m_source->GetEditText(SourceRow(row), col);
}
int CGridData_Filter::IsOriginalRow(int row) {
    return m_source->IsOriginalRow(SourceRow(row));
}
int CGridData_Filter::IsValueCut(int row, int col) {
    return m_source->IsValueCut(SourceRow(row), col);
}
const char16_t* CGridData_Filter::GetEditRefusal(int row, int col) {
    return m_source->GetEditRefusal(SourceRow(row), col);
}
int CGridData_Filter::IsNull(int row, int col) {
    return m_source->IsNull(SourceRow(row), col);
}
int CGridData_Filter::GetColType(int row, int col) {
    return m_source->GetColType(SourceRow(row), col);
}
int CGridData_Filter::GetMaxInputLen(int row, int col) {
    return m_source->GetMaxInputLen(SourceRow(row), col);
}

int CGridData_Filter::SetText(int row, int col, const char16_t* text, int length) {
    // A row outside the filtered rows writes nothing and returns 1.
    if (!InRows(row)) return 1;
    return m_source->SetText(m_map[row], col, text, length);
}

int CGridData_Filter::IsCellEditable(int row, int col) {
    return InRows(row) ? m_source->IsCellEditable(m_map[row], col) : 0;
}
int CGridData_Filter::IsInsertedRow(int row) {
    return m_source->IsInsertedRow(SourceRow(row));
}
int CGridData_Filter::IsUpdatedRow(int row) {
    return m_source->IsUpdatedRow(SourceRow(row));
}
int CGridData_Filter::IsDeletedRow(int row) {
    return m_source->IsDeletedRow(SourceRow(row));
}
int CGridData_Filter::IsCellModified(int row, int col) {
    return m_source->IsCellModified(SourceRow(row), col);
}
const char16_t* CGridData_Filter::GetOriginalText(int row, int col) {
    return m_source->GetOriginalText(SourceRow(row), col);
}

int CGridData_Filter::UndoRedo(bool redo) {
    // The source cursor is set to the source row under the filtered cursor before the source
    // undoes or redoes.
    if (IsCursorInData()) m_source->SetCursor(SourceRow(m_curRow), m_curCol);
    int rc = redo ? m_source->Redo() : m_source->Undo();
    int row = 0;
    // The source's cursor after the undo is looked for in the map; when it is not there, the
    // filtered cursor goes to row 0. With map {3, 7, 9} and source row 7, it goes to row 1.
    for (int i = 0; i < m_rowCount; ++i)
        if (m_map[i] == m_source->m_curRow) {
            row = i;
            break;
        }
    m_curRow = row;
    m_curCol = m_source->m_curCol;
    return rc;
}

int CGridData_Filter::Undo() {
    return UndoRedo(false);
}
int CGridData_Filter::Redo() {
    return UndoRedo(true);
}

void CGridData_Filter::Sort(const int* cols, const int* dirs, int keyCount) {
    m_source->Sort(cols, dirs, keyCount);
    // A source that marks rows keeps its marks through the sort, so the map is rebuilt from them;
    // otherwise the filter is run again over the sorted rows.
    if (m_source->CanMarkRows()) {
        RefreshMap();
    } else if (m_cond) {
        // The arguments are read from a copy because FilterData frees m_cond once it has built the
        // new condition. requireMatch 0 keeps an empty result, and errors are dropped.
        GridFilterCond* c = GridFilterCond::Copy(m_cond, static_cast<size_t>(m_cond->size));
        if (!c) return;
        int count = 0;
        CString err;
        FilterData(c->column, c->pattern, c->matchCase, c->matchWidth, c->isRegex, &count, &err, 0);
        std::free(c);
    }
}

void CGridData_Filter::SetAreaText(POINT a, POINT b, const char16_t* text, int length) {
    // The base algorithms write through this class's SetText and IsCellEditable, and so through
    // the map.
    SetAreaTextOver(a, b, text, length);
}
int CGridData_Filter::PasteText(const char16_t* text) {
    return PasteTextOver(text);
}

const char16_t* CGridData_Filter::GetRowHeaderText(int row) {
    // The number shown is the filtered row's; the state mark is that of its source row.
    return FormatStateRowHeader(row, SourceRow(row), m_source);
}

int CGridData_Filter::GetRowHeaderWidth() {
    // Seven characters, the width FormatStateRowHeader gives.
    return 7;
}
int CGridData_Filter::InsertRows(int, int) {
    // Rows cannot be inserted or deleted through the filter view; each of these calls returns 1.
    return 1;
}
int CGridData_Filter::DeleteRows(int, int) {
    return 1;
}
int CGridData_Filter::DeleteNullRows(int) {
    return 1;
}
int CGridData_Filter::IsNullRow(int) {
    return 0;
}
int CGridData_Filter::CanInsertRows() {
    return 0;
}
int CGridData_Filter::IsRowEditable(int) {
    return 0;
}
int CGridData_Filter::CanMarkRows() {
    // The filter itself keeps no marks, so RefreshFilterMap does nothing on a filter view.
    return 0;
}
int CGridData_Filter::IsRowMarked(int) {
    return 0;
}

int CGridData_Filter::SetFilter(int, const char16_t*, int, int, int, int* count, CString* err, int) {
    // The count is zeroed before the stub's failure.
    if (count) *count = 0;
    return FilterDataStub(err);
}
