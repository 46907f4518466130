// CGridData_SwapRowCol: another model with rows and columns exchanged.
#pragma once

#include "grid/griddata.h"

class CGridData_SwapRowCol : public CGridData {
public:
    // Starts at 6, the lowest width ResetLayout sets; GetRowHeaderWidth returns it as it is.
    int m_rowHeaderWidth = 6;
    // The model that is read and written through; while it is null, the counts and IsEditable
    // report 0.
    CGridData* m_source = nullptr;
    // Holds the text GetColName last returned and is overwritten by each call.
    char16_t m_colName[32] = {};

    CGridData_SwapRowCol() = default;
    explicit CGridData_SwapRowCol(CGridData* source) : m_source(source) {}

    // Only stores the pointer: column widths and the row-header width stay as they were until
    // ResetLayout runs.
    void SetSource(CGridData* source) { m_source = source; }
    // Widths again for the wrapper's columns, and the row-header width.
    void ResetLayout();

    // The counts come from the source with the axes exchanged.
    int GetColCount() override;
    int GetRowCount() override;
    // Cell calls take the wrapper's (row, col) and pass it to the source as (col, row).
    const char16_t* GetText(int row, int col) override;
    const char16_t* GetDispText(int row, int col) override;
    const char16_t* GetEditText(int row, int col) override;
    const char16_t* GetCopyText(int row, int col) override;
    int IsValueCut(int row, int col) override;
    const char16_t* GetEditRefusal(int row, int col) override;
    int GetTextLength(int row, int col, int countFlag, uint32_t ch) override;
    int IsNull(int row, int col) override;
    int GetColType(int row, int col) override;
    int GetMaxInputLen(int row, int col) override;
    int IsCellEditable(int row, int col) override;
    int IsCellModified(int row, int col) override;
    const char16_t* GetOriginalText(int row, int col) override;
    int SetText(int row, int col, const char16_t* text, int length) override;
    void SetAreaText(POINT a, POINT b, const char16_t* text, int length) override;
    // Row-level calls pass their row numbers to the source unchanged.
    int InsertRows(int afterRow, int count) override;
    int DeleteRows(int first, int last) override;
    int Undo() override;
    int Redo() override;
    int DeleteNullRows(int allRows) override;
    int IsEditable() override;
    void BeginUndoGroup() override;
    void EndUndoGroup() override;
    UndoBuffer* GetUndoBuffer() override;
    int CanUndo() override;
    int CanRedo() override;
    int CanInsertRows() override;
    int IsRowEditable(int row) override;
    int IsInsertedRow(int row) override;
    int IsUpdatedRow(int row) override;
    int IsDeletedRow(int row) override;
    int FindColumn(int startCol, int* outCol, int direction, int includeStart, Regex* regex) override;
    // Column names are numbers starting at 1; row headers are source column names.
    const char16_t* GetColName(int col) override;
    const char16_t* GetRowHeaderText(int row) override;
    int GetRowHeaderWidth() override;
    int HasCursor() override;
    int GetColDataSize(int col) override;
    int GetColScale(int col) override;
    int IsColNullable(int col) override;
    int IsNullRow(int row) override;
    int PasteText(const char16_t* text) override;
    void Sort(const int* cols, const int* dirs, int keyCount) override;

private:
    // Runs f, a callable that returns a source edit's result, between pushing the cursor into the
    // source and reading it back exchanged.
    template <class F> auto Synced(F f);
};
