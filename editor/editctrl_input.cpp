// Keys, typed characters, deletion, the mouse, bracket highlights and
// keyword completion of the editor window.
#include <algorithm>
#include <climits>
#include <cstring>

#include "base/utf16.h"
#include "editor/editctrl.h"
#include "editor/sqltoken.h"
#include "win32/ime.h"

namespace {

// GetKeyState reports the key as it was when the current message was queued, so the modifiers read
// here belong to this key or character, not to a later one.
bool key_down(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

// Tab, space and the wide space 0x3000 count as indentation; MoveHome skips them to find where a
// line's text begins.
bool is_blank(uint32_t c) {
    return c == u' ' || c == u'\t' || c == 0x3000;
}

} // namespace

// Shared tail of the one-character deletions. Completion is reset before the relayout. Lexical
// states are rescanned from firstLine to the caret line only when lexChanged is set. m_goalX is
// dropped so the next vertical move starts from the new caret column.
void CEditCtrl::AfterEdit(int oldLines, int oldRows, int firstLine, int lexChanged) {
    ResetCompletion();
    LinesChanged(oldLines, 0, oldRows, firstLine);
    if (lexChanged) UpdateLexicalStates(firstLine, m_data->GetCaret().line);
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
}

// ---------------------------------------------------------------------------
// Keys

void CEditCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    // With no buffer the key is dropped before the base handler sees it.
    if (!m_data) return;
    bool shift = key_down(VK_SHIFT), ctrl = key_down(VK_CONTROL);
    // With EDOPT_NO_KEYS the only key acted on is Escape, and only to clear a selection; the key
    // then goes straight to the base handler.
    if (m_options & EDOPT_NO_KEYS) {
        if (ch == VK_ESCAPE && HasSelection()) ClearSelection(1);
        CWnd::OnKeyDown(ch, repeat, flags);
        return;
    }
    // A page moves one row less than it shows, so one row stays in view across the jump. With 30
    // rows per page it scrolls 29; a one- or two-row page still moves 1.
    int page = std::max(GetPageRows() - 1, 1);
    switch (ch) {
    case VK_BACK: DeleteBack(); break;
    // Escape drops a selection first. With none, it asks CompleteWord for a keyword, and Shift
    // cycles the candidates backwards.
    case VK_ESCAPE:
        if (HasSelection())
            ClearSelection(1);
        else
            CompleteWord(shift);
        break;
    case VK_PRIOR:
        // Ctrl with the page keys and the Up and Down arrows scrolls the view through
        // ScrollByCode; without Ctrl the caret moves by rows.
        if (ctrl)
            ScrollByCode(MAKEWORD(0xFF, SB_PAGEUP), 0);
        else
            ScrollRows(-page, shift, 1);
        break;
    case VK_NEXT:
        if (ctrl)
            ScrollByCode(MAKEWORD(0xFF, SB_PAGEDOWN), 0);
        else
            ScrollRows(page, shift, 1);
        break;
    case VK_END:
        if (ctrl)
            MoveTextEnd(shift);
        else
            MoveLineEnd(shift);
        break;
    case VK_HOME:
        // Ctrl+Home puts the caret at the start of the text. With Shift, PrepareSelection anchors
        // the selection at the old caret before the move, and SelectToPosition extends it to the
        // start.
        if (ctrl) {
            PrepareSelection(shift);
            m_data->SetCaret(0, 0);
            if (shift) SelectToPosition(EditPos{0, 0}, 0);
            m_goalX = -1;
            UpdateCaret(1, 0, 0);
        } else {
            MoveHome(shift, 0);
        }
        break;
    case VK_LEFT:
        // Blanks are skipped before the word move, so Ctrl+Left from just after a word's trailing
        // blanks lands at that word's start rather than at the end of the blank run.
        if (ctrl) {
            PrepareSelection(shift);
            m_data->SkipBlanks(-1);
            m_data->MoveWord(-1);
            if (shift) SelectToPosition(m_data->GetCaret(), 0);
            m_goalX = -1;
            UpdateCaret(1, 0, 0);
        } else {
            MoveLeft(shift);
        }
        break;
    case VK_RIGHT:
        if (ctrl) {
            PrepareSelection(shift);
            // This is the reverse order of Ctrl+Left: the word is crossed first and the blanks
            // after it skipped, leaving the caret at the start of the next word.
            m_data->MoveWord(1);
            m_data->SkipBlanks(1);
            if (shift) SelectToPosition(m_data->GetCaret(), 0);
            m_goalX = -1;
            UpdateCaret(1, 0, 0);
        } else {
            MoveRight(shift);
        }
        break;
    case VK_UP:
        if (ctrl)
            ScrollByCode(MAKEWORD(0xFF, SB_LINEUP), 0);
        else
            ScrollRows(-1, shift, 0);
        break;
    case VK_DOWN:
        if (ctrl)
            ScrollByCode(MAKEWORD(0xFF, SB_LINEDOWN), 0);
        else
            ScrollRows(1, shift, 0);
        break;
    case VK_DELETE: DeleteForward(); break;
    default: break;
    }
    // Each key that gets past the early checks also reaches the base handler.
    CWnd::OnKeyDown(ch, repeat, flags);
}

void CEditCtrl::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (!m_data) return;
    // Without Ctrl every character goes to TypeChar, which does its own filtering of control
    // characters.
    if (!key_down(VK_CONTROL)) {
        TypeChar(ch);
        CWnd::OnChar(ch, repeat, flags);
        return;
    }
    // With Ctrl held the character arrives as a control code (Ctrl+A is 1, Ctrl+Z is 26). These
    // codes are acted on only with EDOPT_CTRL_KEYS, and they never reach the base handler.
    if (!(m_options & EDOPT_CTRL_KEYS)) return;
    switch (ch) {
    case 1: SelectAll(); break;
    case 3: Copy(); break;
    case 22: Paste(); break;
    case 24: Cut(); break;
    case 25: Redo(); break;
    case 26: Undo(); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Movers

void CEditCtrl::MoveLeft(int shift) {
    CEditDispData& d = m_data->m_disp;
    EditPos c = m_data->GetCaret();
    // Left without Shift, on a selection with an end at the caret, puts the caret on the
    // selection's start instead of one character left of the caret.
    if (!shift && HasSelection() && (c == d.m_selStart || c == d.m_selEnd)) {
        EditPos s = d.m_selStart;
        ClearSelection(1);
        m_data->SetCaret(s.line, s.col);
    } else {
        PrepareSelection(shift);
        m_data->CaretLeft();
        if (shift) SelectToPosition(m_data->GetCaret(), 0);
    }
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
}

void CEditCtrl::MoveRight(int shift) {
    CEditDispData& d = m_data->m_disp;
    EditPos c = m_data->GetCaret();
    // Right without Shift, on a selection with an end at the caret, puts the caret on the
    // selection's end and moves no further.
    if (!shift && HasSelection() && (c == d.m_selStart || c == d.m_selEnd)) {
        EditPos e = d.m_selEnd;
        ClearSelection(1);
        m_data->SetCaret(e.line, e.col);
    } else {
        PrepareSelection(shift);
        // The next position is computed from the caret read before PrepareSelection, then written
        // back with SetCaret.
        EditPos p = NextPosition(c);
        m_data->SetCaret(p.line, p.col);
        if (shift) SelectToPosition(p, 0);
    }
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
}

void CEditCtrl::MoveHome(int shift, int stopAtZero) {
    // PrepareSelection runs before the move, so a Shift selection anchors at the old caret.
    PrepareSelection(shift);
    EditPos c = m_data->GetCaret();
    int col = 0;
    // Smart Home: a press goes to the first non-blank column, and a press already there goes to
    // column 0. For "    x", a caret at column 7 or 0 goes to 4, and a caret at 4 goes to 0. When
    // stopAtZero is set the caret always goes to column 0.
    if (!stopAtZero) {
        const char16_t* t = m_data->GetLineText(c.line);
        while (t[col] && is_blank(t[col])) col++;
        if (col == c.col && c.col != 0) col = 0;
    }
    m_data->SetCaret(c.line, col);
    if (shift) SelectToPosition(m_data->GetCaret(), 0);
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
}

void CEditCtrl::MoveLineEnd(int shift) {
    PrepareSelection(shift);
    int line = m_data->GetCaret().line;
    // GetLineLength is the column just after the line's last character.
    m_data->SetCaret(line, m_data->GetLineLength(line));
    if (shift) SelectToPosition(m_data->GetCaret(), 0);
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
}

void CEditCtrl::MoveTextEnd(int shift) {
    PrepareSelection(shift);
    EditPos e = m_data->GetEndPosition();
    m_data->SetCaret(e.line, e.col);
    if (shift) SelectToPosition(e, 0);
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
}

void CEditCtrl::SelectWholeLines() {
    CEditDispData& d = m_data->m_disp;
    EditPos from, to;
    if (HasSelection()) {
        from = EditPos{0, d.m_selStart.line};
        int last = d.m_selEnd.line;
        if (d.m_selEnd.col == 0 && last > d.m_selStart.line) last--;
        to = EditPos{m_data->GetLineLength(last), last};
    } else {
        int line = m_data->GetCaret().line;
        from = EditPos{0, line};
        to = EditPos{m_data->GetLineLength(line), line};
    }
    // Whole lines are a stream selection, so box mode is switched off before the anchor is set.
    d.m_boxMode = 0;
    StartSelectionAt(from);
    // The caret goes to the end of the last line, and then the selection is extended to it.
    m_data->SetCaret(to.line, to.col);
    SelectToPosition(to, 0);
}

// ---------------------------------------------------------------------------
// Deletion and typing

void CEditCtrl::DeleteRange(EditPos from, EditPos to) {
    if (m_readOnly) return;
    CEditDispData& d = m_data->m_disp;
    int oldLines = m_data->GetLineCount();
    int first = std::min(from.line, to.line);
    // The first line's row count is read before the deletion; LinesChanged compares it with the
    // count after.
    int oldRows = m_data->GetLine(first)->rowCount;
    // A box selection removes its rectangle whatever from and to are. The caret goes to the top
    // line of the box and keeps its column.
    if (d.m_boxMode && d.HasSelection()) {
        m_data->DeleteBox();
        m_data->SetCaret(std::min(d.m_selStart.line, d.m_selEnd.line), m_data->GetCaret().col);
    } else {
        // from and to may come in either order; the earlier one becomes both the start of the
        // deletion and the new caret place.
        EditPos s = from < to ? from : to, e = from < to ? to : from;
        m_data->DeleteRange(s, e, 1);
        m_data->SetCaret(s.line, s.col);
    }
    // A box deletion changes every spanned line, so the row index is rebuilt over all of them and
    // the whole window is repainted.
    if (d.m_boxMode) {
        RebuildRowIndex(0, first, std::abs(to.line - from.line) + 1);
        Invalidate(TRUE);
    }
    LinesChanged(oldLines, 0, oldRows, first);
    // Both the view's selection and the buffer's display selection are cleared.
    ClearSelection(1);
    d.ClearSelection();
    ResetCompletion();
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
    UpdateLexicalStates(m_data->GetCaret().line, m_data->GetCaret().line);
}

void CEditCtrl::DeleteBack() {
    if (m_readOnly) return;
    // With a selection, the whole selection is deleted instead of one character.
    if (HasSelection()) {
        DeleteRange(m_data->m_disp.m_selStart, m_data->m_disp.m_selEnd);
        return;
    }
    EditPos c = m_data->GetCaret();
    if (c.line == 0 && c.col == 0) return;
    // At column 0 the backspace joins this line to the previous one. The removed character
    // therefore counts as a line break, and first is the previous line, whose text grows.
    uint32_t before = c.col > 0 ? m_data->GetCharBeforeCaret() : u'\n';
    m_data->m_disp.ClearSelection();
    int oldLines = m_data->GetLineCount();
    int first = c.col > 0 ? c.line : c.line - 1;
    int oldRows = m_data->GetLine(first)->rowCount;
    m_data->Backspace();
    // Lexical states are rescanned only when the removed character can change them, or when lines
    // were joined.
    bool lex = AffectsLexicalState(before) || m_data->GetLineCount() != oldLines;
    AfterEdit(oldLines, oldRows, first, lex ? 1 : 0);
}

void CEditCtrl::DeleteForward() {
    if (m_readOnly) return;
    if (HasSelection()) {
        DeleteRange(m_data->m_disp.m_selStart, m_data->m_disp.m_selEnd);
        return;
    }
    EditPos c = m_data->GetCaret();
    EditPos end = m_data->GetEndPosition();
    // At the end of the text there is nothing to delete.
    if (c == end) return;
    // The character is read before the deletion, because afterwards the caret points at the
    // character that followed it.
    uint32_t at = m_data->GetCharAtCaret();
    m_data->m_disp.ClearSelection();
    int oldLines = m_data->GetLineCount();
    int oldRows = m_data->GetLine(c.line)->rowCount;
    m_data->DeleteNextChar();
    bool lex = AffectsLexicalState(at) || m_data->GetLineCount() != oldLines;
    AfterEdit(oldLines, oldRows, c.line, lex ? 1 : 0);
}

void CEditCtrl::InsertTypedChar(uint32_t c) {
    // With expandTabs, a tab becomes enough spaces to reach the next tab stop from the caret's
    // pixel position.
    if (c == u'\t' && m_data->m_expandTabs) {
        EditPos p = m_data->GetCaret();
        CharWidthCache& w = m_data->m_disp.m_widths;
        int x = LinePixelWidth(p.line, p.col, nullptr);
        int stop = w.TabStopWidth();
        // The space width is held at 1 or more so the division below never divides by zero.
        int space = std::max(w.Advance(w.GetWidth(nullptr, u' ', m_data->m_disp.m_clientDC)), 1);
        if (m_data->m_disp.m_clientDC) m_data->m_disp.m_clientDC->Release();
        int adv = textdraw_tab_advance(x, 0, stop, space);
        // The space count is the tab advance over the space width, at least one. An advance of 24
        // with 8-pixel spaces gives 3; an advance of 4 gives 0, raised to 1.
        int n = std::max(adv / space, 1);
        std::u16string spaces(static_cast<size_t>(n), u' ');
        m_data->InsertText(spaces.c_str());
        return;
    }
    m_data->TypeChar(c);
}

void CEditCtrl::TypeChar(uint32_t c) {
    if (m_readOnly || !m_data) return;
    // Backspace (8) and Escape (27) also arrive as characters; OnKeyDown has already handled them,
    // so they are dropped here.
    if (c == 8 || c == 27) return;
    CEditDispData& d = m_data->m_disp;
    // A tab never inserts in cell mode. With a selection spanning several lines it indents them
    // instead, and Shift+Tab unindents.
    if (c == u'\t') {
        if (m_options & EDOPT_CELL_MODE) return;
        if (HasSelection() && d.m_selStart.line != d.m_selEnd.line) {
            IndentLines(key_down(VK_SHIFT), m_data->m_expandTabs, m_data->m_disp.m_widths.m_tabWidth);
            return;
        }
    }
    if (c == u'\r' && (m_options & EDOPT_CELL_MODE)) return;
    // Other control characters below a space are dropped; only tab and carriage return get
    // through.
    if (c < 0x20 && c != u'\t' && c != u'\r') return;
    int oldLines = m_data->GetLineCount();
    int lexChanged = 0;
    int first;
    int oldRows;
    // Typing over a selection groups the deletion and the insertion, so one Undo brings back the
    // selected text. The row index is then rebuilt from the first selected line, and lexical
    // states are always rescanned.
    if (HasSelection()) {
        first = std::min(d.m_selStart.line, d.m_selEnd.line);
        oldRows = m_data->GetLine(first)->rowCount;
        m_data->m_undo->BeginGroup(0);
        if (d.m_boxMode) {
            m_data->DeleteBox();
            m_data->SetCaret(first, m_data->GetCaret().col);
        } else {
            EditPos s = d.m_selStart, e = d.m_selEnd;
            m_data->DeleteRange(s, e, 1);
            m_data->SetCaret(s.line, s.col);
        }
        InsertTypedChar(c);
        m_data->m_undo->EndGroup();
        // EDN_SELCHANGED goes to the parent only when a selection was still present to clear.
        bool had = HasSelection();
        d.ClearSelection();
        if (had) NotifyParent(EDN_SELCHANGED);
        RebuildRowIndex(0, first, 0);
        lexChanged = 1;
    } else {
        first = m_data->GetCaret().line;
        oldRows = m_data->GetLine(first)->rowCount;
        d.ClearSelection();
        InsertTypedChar(c);
        // Without a selection, states are rescanned only for a character that affects them or for
        // a new line.
        lexChanged = AffectsLexicalState(c) || m_data->GetLineCount() != oldLines;
    }
    ResetCompletion();
    LinesChanged(oldLines, 0, oldRows, first);
    if (lexChanged) UpdateLexicalStates(first, m_data->GetCaret().line);
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
    // A typed bracket of kind 1 flashes its partner. The caret steps back onto the just-typed
    // bracket, because FindMatchingBracket searches from the caret and checks the lexical state
    // there. The caret is then put back.
    if ((m_options & EDOPT_BRACKET_FLASH) && c < 256 && m_data->m_token->m_bracket[c] == 1) {
        EditPos keep = m_data->GetCaret();
        m_data->CaretLeft();
        HighlightMatchingBracket(c);
        m_data->SetCaret(keep.line, keep.col);
    }
}

void CEditCtrl::IndentLines(int unindent, int expandTabs, int width) {
    if (m_readOnly) return;
    CEditDispData& d = m_data->m_disp;
    // The undo group and the caret record make a whole indent or unindent a single undo step.
    m_data->m_undo->BeginGroup(0);
    m_data->AddCaretRecord();
    // Outside box mode the selection is widened to whole lines, so the patterns act on every line
    // it touches.
    if (!d.m_boxMode) SelectWholeLines();
    char16_t pattern[64];
    const char16_t* replacement;
    std::u16string spaces(static_cast<size_t>(std::max(width, 1)), u' ');
    // Indenting replaces the empty match at each line start with one tab, or with width spaces (at
    // least one).
    if (!unindent) {
        std::char_traits<char16_t>::copy(pattern, d.m_boxMode ? u"\\=^" : u"^", d.m_boxMode ? 4 : 2);
        replacement = expandTabs ? spaces.c_str() : u"\t";
    } else {
        // Unindenting removes at most one level per line: a tab, or 1 to width blanks. For width 4
        // the pattern reads ^((\t)|(\s{1,4})). It is formatted in ASCII, then widened unit by unit
        // into the 64-unit pattern.
        char buf[64];
        std::snprintf(buf, sizeof buf, d.m_boxMode ? "\\=^((\\t)|(\\s{1,%d}))" : "^((\\t)|(\\s{1,%d}))",
                      std::max(width, 1));
        int i = 0;
        for (; buf[i]; i++) pattern[i] = static_cast<char16_t>(buf[i]);
        pattern[i] = 0;
        replacement = u"";
    }
    ReplaceAll(pattern, replacement, 1, 1, 1, 1);
    m_data->m_undo->EndGroup();
}

void CEditCtrl::CompleteWord(int backward) {
    if (m_readOnly) return;
    // Completion needs the caret at a word break or at the line end (character 0), never inside a
    // word.
    uint32_t at = m_data->GetCharAtCaret();
    if (at != 0 && !m_data->m_token->isWordBreak(at)) return;
    // m_completionIndex is -1 when no cycle is running. Otherwise the previous candidate is
    // undone, and the next one is looked up from the stored prefix.
    int ordinal = m_completionIndex;
    if (ordinal != -1) {
        Undo();
        m_completionIndex = ordinal; // Undo resets it; the cycle goes on from here
        // The undo leaves the caret at the word's start; the word part ends the prefix on.
        EditPos at = m_completionAt;
        int n = static_cast<int>(std::char_traits<char16_t>::length(m_completionPrefix));
        m_data->SetCaret(at.line, at.col + n);
    }
    EditPos caret = m_data->GetCaret();
    // At column 0 there is no prefix to complete.
    if (caret.col == 0) return;
    // MoveWord(-1) finds the word start. If it crosses into the previous line, the prefix starts
    // at column 0 instead. The caret is then put back.
    m_data->MoveWord(-1);
    EditPos start = m_data->GetCaret();
    if (start.line != caret.line) start = EditPos{0, caret.line};
    m_data->SetCaret(caret.line, caret.col);
    int len = caret.col - start.col;
    if (len <= 0) return;
    if (ordinal == -1) {
        // The prefix buffer holds 99 units plus its terminator, so a longer word ends the cycle.
        if (len > 99) {
            m_completionIndex = -1;
            return;
        }
        std::memcpy(m_completionPrefix, m_data->GetLineText(caret.line) + start.col,
                    static_cast<size_t>(len) * sizeof(char16_t));
        m_completionPrefix[len] = 0;
    }
    char16_t found[100] = {};
    CStrToken* tok = m_data->m_token;
    int next;
    // For an SQL tokenizer the lookup runs inside that tokenizer's critical section, so other
    // threads entering the same section wait until it ends.
    auto* sql = dynamic_cast<CSQLStrToken*>(tok);
    if (sql) EnterCriticalSection(&sql->m_section);
    // findCompletion returns the ordinal to continue from, negative when nothing more matches. An
    // empty result also ends the cycle.
    next = tok->findCompletion(m_completionPrefix, ordinal, found, sizeof found, backward);
    if (sql) LeaveCriticalSection(&sql->m_section);
    m_completionIndex = next;
    if (next < 0 || !found[0]) {
        m_completionIndex = -1;
        UpdateCaret(1, 0, 0);
        return;
    }
    int oldLines = m_data->GetLineCount();
    int oldRows = m_data->GetLine(caret.line)->rowCount;
    // m_completionAt keeps where the inserted word begins, so the next Escape can put the caret
    // back after the prefix.
    m_completionAt = start;
    // The delete and the insert form one undo group, so the next cycle's single Undo restores
    // exactly the typed prefix.
    m_data->m_undo->BeginGroup(0);
    m_data->DeleteRange(start, caret, 1);
    m_data->SetCaret(start.line, start.col);
    m_data->InsertText(found);
    m_data->m_undo->EndGroup();
    LinesChanged(oldLines, 0, oldRows, caret.line);
    UpdateScrollBars();
    InvalidateLine(caret.line);
    UpdateCaret(1, 0, 0);
}

// ---------------------------------------------------------------------------
// Undo, redo, select all

void CEditCtrl::ShowBufferChange() {
    // Undo and Redo can change any part of the text, so the selection and the completion cycle are
    // dropped and the layout is redone from RelayoutFrom.
    ClearSelection(1);
    m_data->m_disp.ClearSelection();
    ResetCompletion();
    RelayoutFrom(1);
}

void CEditCtrl::Undo() {
    // A read-only editor also refuses Undo and Redo.
    if (m_readOnly || !m_data) return;
    m_data->Undo();
    ShowBufferChange();
}

void CEditCtrl::Redo() {
    if (m_readOnly || !m_data) return;
    m_data->Redo();
    ShowBufferChange();
}

void CEditCtrl::SelectAll() {
    CEditDispData& d = m_data->m_disp;
    // The mouse anchor is set to the start as well, because ExtendMouseSelection measures from
    // m_mouseAnchor.
    d.ClearSelection();
    d.m_selStart = d.m_mouseAnchor = EditPos{0, 0};
    d.m_selEnd = m_data->GetEndPosition();
    m_data->SetCaret(d.m_selEnd.line, d.m_selEnd.col);
    InvalidateAll();
    NotifyParent(EDN_SELCHANGED);
    UpdateCaret(0, 0, 0);
}

// ---------------------------------------------------------------------------
// Mouse

void CEditCtrl::OnLButtonDown(UINT flags, CPoint pt) {
    if (!m_data) return;
    // A click takes the keyboard focus first.
    if (::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
    HIMC imc = ImmGetContext(m_hWnd);
    // A click during an open IME composition only completes the composition into the text; the
    // click itself is dropped.
    if (ImmGetOpenStatus(imc) && ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0) > 0) {
        ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
        return;
    }
    // With EDOPT_HIDE_POINTER, clicks more than 40 pixels outside the text frame are ignored.
    if (m_options & EDOPT_HIDE_POINTER) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        if (pt.x < m_baseLeft - 40 || pt.y < m_baseTop - 40 || pt.x > client.right - m_rightMargin + 40 ||
            pt.y > client.bottom - m_bottomMargin + 40)
            return;
    }
    bool shift = (flags & MK_SHIFT) != 0, ctrl = (flags & MK_CONTROL) != 0;
    // A click at the same text position within the double-click time after a double click is a
    // triple click and selects the whole line. A click elsewhere only stops the timer.
    if (m_dblClickRunning) {
        KillTimer(EDIT_TIMER_DBLCLK);
        m_dblClickRunning = 0;
        EditPos p = PointToPos(pt, 0);
        if (p == m_tripleClickPos) {
            ClearSelection(1);
            BeginMouseSelection(0);
            SelectLine(p.line);
            return;
        }
    }
    // With EDOPT_DRAG, a press inside the selection starts dragging it; when no drag starts, the
    // press is handled as an ordinary click.
    if ((m_options & EDOPT_DRAG) && IsPointInSelection(pt)) {
        if (!edit_start_drag(this, pt)) ClickAt(pt, shift);
        return;
    }
    // Ctrl held at the press chooses a box selection for this drag.
    m_data->m_disp.m_boxMode = ctrl ? 1 : 0;
    ClickAt(pt, shift);
    BeginMouseSelection(0);
    Default();
}

void CEditCtrl::OnLButtonUp(UINT, CPoint) {
    if (m_mouseState) EndMouseSelection();
    Default();
}

void CEditCtrl::OnLButtonDblClk(UINT, CPoint pt) {
    if (!m_data) return;
    // With EDOPT_LINKS, a double click on a URL opens it instead of selecting.
    if ((m_options & EDOPT_LINKS) && IsPointOnUrl(pt)) {
        OpenUrlAtCaret();
        return;
    }
    // A double click while a selection exists only clears the selection.
    if (HasSelection()) {
        ClearSelection(1);
        return;
    }
    // The stored position and the double-click timer arm the triple-click check in OnLButtonDown.
    m_tripleClickPos = m_data->GetCaret();
    m_dblClickRunning = 1;
    SetTimer(EDIT_TIMER_DBLCLK, GetDoubleClickTime(), nullptr);
    BeginMouseSelection(1);
    SelectWordAtCaret();
    // The parent receives the caret column in WPARAM and the caret line in LPARAM.
    NotifyParent(EDN_DBLCLK, static_cast<WPARAM>(m_data->GetCaret().col),
                 static_cast<LPARAM>(m_data->GetCaret().line));
    Default();
}

void CEditCtrl::OnMouseMove(UINT, CPoint pt) {
    if (!m_data) return;
    // m_mouseState 1 means pressed but not yet moved. The first move turns it into 2, a drag, and
    // only a drag extends the selection.
    if (m_mouseState == 1) m_mouseState = 2;
    if (m_mouseState == 2) {
        ExtendMouseSelection(pt, 0);
    } else if (m_options & EDOPT_HIDE_POINTER) {
        // With a hidden pointer, a real movement (not a repeat at the same point) while the
        // countdown is 0 restarts it at 3 and repaints. OnPaint then draws the frame, and
        // UpdateMouseCursor shows the pointer.
        if (m_pointerCountdown == 0 && !(pt == m_lastMouse)) {
            m_pointerCountdown = 3;
            Invalidate(FALSE);
        }
        m_lastMouse = pt;
    }
    UpdateMouseCursor();
    Default();
}

void CEditCtrl::OnRButtonDown(UINT flags, CPoint pt) {
    if (!m_data) return;
    if (::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
    // A composition is completed into the text first; the press then goes
    // on as it does without one.
    HIMC imc = ImmGetContext(m_hWnd);
    // Unlike a left click, this right click goes on after the composition is completed.
    if (ImmGetOpenStatus(imc) && ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0) > 0)
        ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    // The window and the buffer are checked again after the IME call, before either is used.
    if (!::IsWindow(m_hWnd) || !m_data) return;
    if (m_mouseState) EndMouseSelection();
    // A right click outside the selection moves the caret there; a right click inside keeps the
    // selection.
    if (!IsPointInSelection(pt)) ClickAt(pt, (flags & MK_SHIFT) != 0);
    CScrollWnd::OnRButtonDown(flags, pt);
}

void CEditCtrl::BeginMouseSelection(int word) {
    // State 1 means pressed with no drag yet; OnMouseMove turns it into a drag.
    m_mouseState = 1;
    if (!HasSelection()) {
        SetCaretPos(m_data->GetCaret());
        m_mouseWord = word;
        // A box dragged from here has its fixed side at the caret.
        m_data->m_disp.m_boxX[0] = m_data->m_disp.m_boxX[1] = m_caretX;
    }
    // An existing selection keeps its anchor; otherwise the caret becomes the anchor.
    m_data->m_disp.m_mouseAnchor = HasSelection() ? m_data->m_disp.m_mouseAnchor : m_data->GetCaret();
    // Outside word mode the word bounds are reset to -1.
    if (!word) m_wordStart = m_wordEnd = EditPos{-1, -1};
    ::SetCapture(m_hWnd);
    // The mouse capture and the 100 ms selection timer last until EndMouseSelection releases them.
    SetTimer(EDIT_TIMER_SELECT, 100, nullptr);
}

void CEditCtrl::ExtendMouseSelection(CPoint pt, int scroll) {
    CEditDispData& d = m_data->m_disp;
    EditPos p = PointToPos(pt, 1);
    // An anchor on line -1 means none is set, and the caret stands in for it.
    EditPos anchor = d.m_mouseAnchor.line >= 0 ? d.m_mouseAnchor : m_data->GetCaret();
    if ((m_options & EDOPT_LINE_NUMBERS) && pt.x < m_leftMargin && pt.x >= 0 && p.line > anchor.line) {
        p = p.line + 1 < m_data->GetLineCount() ? EditPos{0, p.line + 1}
                                                : EditPos{m_data->GetLineLength(p.line), p.line};
    }
    m_data->SetCaret(p.line, p.col);
    // In word selection, a caret inside a word is pushed by MoveWord in the drag direction, so
    // whole words are taken. A caret between two breaks or at the line end stays.
    if ((m_options & EDOPT_WORD_SELECT) && m_mouseWord) {
        uint32_t a = m_data->GetCharAtCaret(), b = p.col > 0 ? m_data->GetCharBeforeCaret() : u' ';
        bool delims = m_data->m_token->isWordBreak(a) && m_data->m_token->isWordBreak(b);
        if (!delims && p.col < m_data->GetLineLength(p.line)) m_data->MoveWord(anchor < p ? 1 : -1);
    }
    UpdateCaret(scroll, 0, 0);
    // The moving box edge is a pixel x in text coordinates. A horizontal scroll of 2 columns of 8
    // pixels, pointer x 100 and a left margin of 40 give 16 + 100 - 40 = 76.
    if (d.m_boxMode) d.m_boxX[1] = GetScrollPosition(SB_HORZ) * m_charWidth + pt.x - m_leftMargin;
    SelectToPosition(m_data->GetCaret(), 1);
}

void CEditCtrl::EndMouseSelection() {
    KillTimer(EDIT_TIMER_SELECT);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_mouseState = 0;
    // With EDOPT_COPY_ON_SELECT the finished selection goes to the clipboard, and a box selection
    // goes as a box.
    if ((m_options & EDOPT_COPY_ON_SELECT) && HasSelection()) {
        CEditDispData& d = m_data->m_disp;
        CopyRangeToClipboard(d.m_selStart, d.m_selEnd, d.m_boxMode);
    }
}

void CEditCtrl::UpdateMouseCursor() {
    // With a hidden pointer and the countdown at 0, the pointer is hidden anywhere over the
    // window.
    if ((m_options & EDOPT_HIDE_POINTER) && m_pointerCountdown == 0) {
        ::SetCursor(nullptr);
        return;
    }
    // Without either option the cursor is left as it is.
    if (!(m_options & (EDOPT_HIDE_POINTER | EDOPT_LINKS))) return;
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Over the left margin, above the top margin or outside the client area, the cursor is left
    // unchanged.
    if (p.x <= m_leftMargin || p.y < m_topMargin || p.x >= client.right || p.y >= client.bottom) return;
    extern HCURSOR edit_link_cursor();
    ::SetCursor((m_options & EDOPT_LINKS) && IsPointOnUrl(CPoint(p.x, p.y))
                    ? edit_link_cursor()
                    : LoadCursorW(nullptr, IDC_IBEAM));
}

// ---------------------------------------------------------------------------
// Brackets

int CEditCtrl::FindMatchingBracket(uint32_t c, EditPos* out) {
    // Only characters below 256 have a bracket kind in m_bracket. Kind 2 openers are searched
    // forward and kind 1 closers backward. The result is 0 when there is no match.
    if (c >= 256) return 0;
    int kind = m_data->m_token->m_bracket[c];
    if (!kind) return 0;
    EditPos caret = m_data->GetCaret();
    LexLineCache cache;
    // Brackets are matched only where the lexical state at the caret is LEX_CODE.
    if (m_data->LexStateAt(caret.line, caret.col, &cache) != LEX_CODE) return 0;
    static const char16_t kOpen[] = u"(<[{", kClose[] = u")>]}";
    for (int i = 0; i < 4; i++) {
        // Forward the closer lowers the depth: the pair goes in swapped.
        if (kind == 2 && c == kOpen[i])
            return m_data->FindMatchingBracket(kClose[i], kOpen[i], 1, nullptr, 1, out);
        if (kind == 1 && c == kClose[i])
            return m_data->FindMatchingBracket(kOpen[i], kClose[i], 1, nullptr, -1, out);
    }
    return 0;
}

void CEditCtrl::HighlightMatchingBracket(uint32_t c) {
    // A blink period of 0 or less turns bracket flashing off.
    if (m_blinkPeriod <= 0) return;
    // The previous flash is removed and its timer stopped before a new flash starts.
    ClearBracketHighlight();
    KillTimer(EDIT_TIMER_BRACKET);
    EditPos match;
    if (!FindMatchingBracket(c, &match)) return;
    CEditDispData& d = m_data->m_disp;
    // m_viewPos holds the two cells DrawLine inverts: the partner and the bracket at the caret.
    // Both lines are redrawn in every view.
    d.m_viewPos[0] = match;
    d.m_viewPos[1] = m_data->GetCaret();
    RedrawLineBroadcast(match.line);
    RedrawLineBroadcast(d.m_viewPos[1].line);
    // EDIT_TIMER_BRACKET fires after m_blinkPeriod milliseconds.
    SetTimer(EDIT_TIMER_BRACKET, static_cast<UINT>(m_blinkPeriod), nullptr);
}

void CEditCtrl::ClearBracketHighlight() {
    CEditDispData& d = m_data->m_disp;
    for (EditPos& p : d.m_viewPos) {
        // Line -1 marks an empty slot; each used slot is redrawn and then emptied.
        if (p.line < 0) continue;
        RedrawLineBroadcast(p.line);
        p = EditPos{-1, -1};
    }
}

void CEditCtrl::UpdateBracketMatch() {
    CEditDispData& d = m_data->m_disp;
    EditPos caret = m_data->GetCaret();
    int first = GetFirstVisibleLine(), last = GetLastVisibleLine();
    // Nothing is matched while the caret is out of view.
    if (caret.line < first || caret.line > last) return;
    // A view showing a single row of multi-line text gets no bracket match.
    if (DisplayRows() == 1 && m_data->GetLineCount() > 1) return;
    // Searches stay within the visible text: lo is the start of the first visible line, and hi is
    // the end of the last.
    EditPos lo{0, first}, hi{m_data->GetLineLength(last), last};
    static const char16_t kOpen[] = u"(<[{", kClose[] = u")>]}";
    EditPos best{-1, -1};
    int which = -1;
    // For each opener kind, a backward search looks for an unmatched opener before the caret. The
    // latest position found over the four kinds is kept.
    for (int i = 0; i < 4; i++) {
        if (m_data->m_token->m_bracket[kOpen[i]] != 2) continue;
        EditPos out;
        if (m_data->FindMatchingBracket(kOpen[i], kClose[i], 1, &lo, -1, &out) &&
            (best.line < 0 || best < out)) {
            best = out;
            which = i;
        }
    }
    EditPos second{-1, -1};
    if (which >= 0) {
        // The caret is moved onto the opener for the forward search and then restored. Without a
        // closer in view, the pair is dropped.
        m_data->SetCaret(best.line, best.col);
        EditPos out;
        // The scan starts after the opener, which counts as one level.
        if (m_data->FindMatchingBracket(kClose[which], kOpen[which], 1, &hi, 1, &out)) second = out;
        m_data->SetCaret(caret.line, caret.col);
        if (second.line < 0) best = EditPos{-1, -1};
    } else {
        // With no enclosing pair, a bracket right at the caret, in code, is matched with its
        // partner in the direction its kind needs.
        uint32_t c = m_data->GetCharAtCaret();
        LexLineCache cache;
        if (c < 256 && m_data->m_token->m_bracket[c] &&
            m_data->LexStateAt(caret.line, caret.col, &cache) == LEX_CODE) {
            for (int i = 0; i < 4; i++) {
                EditPos out;
                if (c == kOpen[i]) {
                    m_data->SetCaret(caret.line, caret.col);
                    if (m_data->FindMatchingBracket(kClose[i], kOpen[i], 1, &hi, 1, &out))
                        best = caret, second = out;
                } else if (c == kClose[i]) {
                    if (m_data->FindMatchingBracket(kOpen[i], kClose[i], 1, &lo, -1, &out))
                        best = caret, second = out;
                }
            }
            m_data->SetCaret(caret.line, caret.col);
        }
    }
    // Only changed ends are redrawn. A line that loses a highlight also gets its cache entry's
    // index set to -1, so DrawLine's validity check fails and its attributes are rebuilt.
    EditPos old0 = d.m_bracket[0], old1 = d.m_bracket[1];
    if (!(old0 == best)) {
        if (old0.line >= 0) d.m_paintCache.For(old0.line).index = -1, InvalidateLine(old0.line);
        if (best.line >= 0) InvalidateLine(best.line);
    }
    if (!(old1 == second)) {
        if (old1.line >= 0) d.m_paintCache.For(old1.line).index = -1, InvalidateLine(old1.line);
        if (second.line >= 0) InvalidateLine(second.line);
    }
    d.m_bracket[0] = best;
    d.m_bracket[1] = second;
}
