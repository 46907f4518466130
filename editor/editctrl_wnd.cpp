// The editor window's message handlers, window procedure, positions, caret
// placement and the re-layout family.
#include <algorithm>
#include <climits>

#include "base/utf16.h"
#include "editor/editctrl.h"
#include "win32/ime.h"

HCURSOR edit_link_cursor();
UINT edit_system_blink_time();

namespace {

// The text around the caret an input method asks for (IMR_DOCUMENTFEED):
// the caret's line, the caret as the target offset, a selection inside the
// line with the caret at one of its ends as the composition range (an empty
// one at the caret without). With lParam null the size is returned.
LRESULT FeedDocument(CEditCtrl* e, LPARAM lParam) {
    CEditData* data = e->GetData();
    const CEditDispData& d = data->m_disp;
    const EditPos caret = data->GetCaret();
    const int len = data->GetLineLength(caret.line);
    // The size covers the 32-byte header, the line's UTF-16 units and a two-byte terminator: a
    // line of 10 units needs 32 + 20 + 2 = 54 bytes.
    const DWORD size = static_cast<DWORD>(len) * 2 + 34;
    // A null lParam is the input method asking only for the size.
    if (!lParam) return size;
    auto* rs = reinterpret_cast<RECONVERTSTRING*>(lParam);
    // A buffer too small for the line is left untouched and the request fails with 0.
    if (rs->dwSize < size) return 0;
    EditPos from = caret, to = caret;
    // For example, on the line "abcdef" with cols 2..4 selected and the caret at 4, the
    // composition gets length 2 at byte offset 4 and the target offset is 8. Any other selection
    // leaves an empty composition at the caret.
    if (d.HasSelection() && !d.m_boxMode && d.m_selStart.line == caret.line &&
        d.m_selEnd.line == caret.line && (caret == d.m_selStart || caret == d.m_selEnd))
        from = d.m_selStart, to = d.m_selEnd;
    *rs = RECONVERTSTRING{size,
                          0,
                          static_cast<DWORD>(len),
                          32,
                          static_cast<DWORD>(to.col - from.col),
                          static_cast<DWORD>(from.col) * 2,
                          0,
                          static_cast<DWORD>(caret.col) * 2};
    // In the header, the string length and composition length count UTF-16 units, while the
    // composition and target offsets count bytes from the start of the string, hence the doubling
    // of from.col and caret.col.
    auto* text = reinterpret_cast<char16_t*>(reinterpret_cast<BYTE*>(rs) + 32);
    std::copy(data->GetLineText(caret.line), data->GetLineText(caret.line) + len, text);
    text[len] = 0;
    return size;
}

// The range an input method replaces (IMR_CONFIRMRECONVERTSTRING), given as
// the composition range of the caret's line as IMR_DOCUMENTFEED told it:
// it becomes the selection, the caret at its start, where the composition
// that replaces it is shown. 0 when the line is no longer that text.
LRESULT ConfirmRange(CEditCtrl* e, LPARAM lParam) {
    CEditData* data = e->GetData();
    const auto* rs = reinterpret_cast<const RECONVERTSTRING*>(lParam);
    const int line = data->GetCaret().line, len = data->GetLineLength(line);
    // The request is rejected when the string is not the caret line's length, starts inside the
    // 32-byte header, has an odd byte offset, or has a composition running past the string's end.
    if (!rs || rs->dwStrLen != static_cast<DWORD>(len) || rs->dwStrOffset < 32 || rs->dwCompStrOffset % 2 ||
        rs->dwCompStrOffset / 2 + rs->dwCompStrLen > rs->dwStrLen)
        return 0;
    const auto* text = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(rs) + rs->dwStrOffset);
    // The text the input method holds must still equal the line, unit by unit, or the range is
    // refused.
    if (!std::equal(text, text + len, data->GetLineText(line))) return 0;
    const int from = static_cast<int>(rs->dwCompStrOffset / 2),
              to = from + static_cast<int>(rs->dwCompStrLen);
    // Passing to first makes it the anchor, so the caret lands on from. An empty composition (from
    // == to) clears the selection and just places the caret.
    e->SelectRange(EditPos{to, line}, EditPos{from, line}, 0);
    return 1;
}

} // namespace

// Standard window messages go to the On* handlers; IME and EDM_* messages are handled in
// WindowProc.
BEGIN_MESSAGE_MAP(CEditCtrl, CScrollWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_GETDLGCODE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

int CEditCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CScrollWnd::OnCreate(cs) == -1) return -1;
    // Creation is aborted (-1) when no data was attached before the window was created.
    if (!m_data) return -1;
    // The window is registered as a view of the shared display data; OnDestroy unregisters it.
    m_data->m_disp.RegisterView(m_hWnd);
    // Without a drop target creation fails, even though the view is already registered.
    if (!edit_register_drop_target(this)) return -1;
    // m_created gates OnSize, which may run before the fonts below exist.
    m_created = 1;
    // The fonts start from a fixed LOGFONT; its negative height asks for a character height of 18
    // logical units, not a cell height.
    LOGFONTW lf{};
    lf.lfHeight = -18;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = 128;
    lf.lfOutPrecision = 2;
    lf.lfClipPrecision = 1;
    lf.lfQuality = 0;
    lf.lfPitchAndFamily = 1;
    const char16_t face[] = u"Terminal";
    // Nine units are copied: the eight letters and the terminator.
    std::copy(face, face + 9, lf.lfFaceName);
    CreateFonts(&lf);
    ApplyFont();
    // The pointer-hide countdown starts at 3 one-second ticks; OnTimer updates the cursor when it
    // reaches 0.
    if (m_options & EDOPT_HIDE_POINTER) {
        m_pointerCountdown = 3;
        SetTimer(EDIT_TIMER_POINTER, 1000, nullptr);
    }
    return 0;
}

void CEditCtrl::OnDestroy() {
    // The base handler runs first, then the drop target, surfaces, shared DC and view registration
    // are released.
    CWnd::OnDestroy();
    edit_revoke_drop_target(this);
    DropBackground();
    DropMemorySurface();
    if (m_data) {
        CEditDispData& d = m_data->m_disp;
        // The lazy client DC belongs to the display data; it is deleted and nulled so a later
        // PointToPos or UpdateCaret builds a new one.
        if (d.m_clientDC) {
            delete d.m_clientDC;
            d.m_clientDC = nullptr;
        }
        d.UnregisterView(m_hWnd);
    }
    for (CFont& f : m_fonts) f.DeleteObject();
    // Clearing m_created makes any late OnSize a no-op.
    m_created = 0;
}

void CEditCtrl::OnSetFocus(CWnd* old) {
    CWnd::OnSetFocus(old);
    // 0 skips the destroy step, because OnKillFocus already destroyed the previous caret.
    CreateEditCaret(0);
    UpdateCaret(0, 0, 0);
    // The composition font and EDN_SETFOCUS both depend on font 0 existing; before CreateFonts the
    // parent gets no notification.
    if (m_fonts[0].m_hObject) {
        LOGFONTW lf{};
        m_fonts[0].GetLogFont(&lf);
        ImmSetCompositionFontW(ImmGetContext(m_hWnd), &lf);
        NotifyParent(EDN_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
}

void CEditCtrl::OnKillFocus(CWnd* next) {
    // Default processing runs before the caret is destroyed.
    Default();
    ::HideCaret(m_hWnd);
    ::DestroyCaret();
    // CreateEditCaret may have set a very long system-wide blink time for a steady caret, so the
    // system value is put back when focus leaves.
    SetCaretBlinkTime(edit_system_blink_time());
    // A nonzero m_mouseState means a mouse selection is in progress; it is ended when focus
    // leaves.
    if (m_mouseState) EndMouseSelection();
    NotifyParent(EDN_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
}

void CEditCtrl::CreateEditCaret(int destroy) {
    // A nonzero destroy is used when the caret is rebuilt while focused, as on an IME open-status
    // change.
    if (destroy) {
        ::HideCaret(m_hWnd);
        ::DestroyCaret();
    }
    m_caretWidth = 2;
    // With EDOPT_IME_CARET and the input method open, the caret is a bitmap whose colour is
    // colours 3 and 11 XORed.
    if ((m_options & EDOPT_IME_CARET) && ImmGetOpenStatus(ImmGetContext(m_hWnd))) {
        CEditDispData& d = m_data->m_disp;
        HBITMAP bmp = d.MakeCaretBitmap(m_caretWidth, m_textHeight, d.m_colors[3] ^ d.m_colors[11]);
        // When no bitmap can be made, the handle value 1 asks CreateCaret for a gray caret
        // instead.
        if (bmp)
            ::CreateCaret(m_hWnd, bmp, m_caretWidth, m_textHeight);
        else
            ::CreateCaret(m_hWnd, reinterpret_cast<HBITMAP>(1), m_caretWidth, m_textHeight);
    } else {
        ::CreateCaret(m_hWnd, nullptr, m_caretWidth, m_textHeight);
    }
    // A steady caret gets a fixed long blink time; this changes the system-wide setting until
    // OnKillFocus restores it.
    if (m_options & EDOPT_STEADY_CARET) SetCaretBlinkTime(86400000);
    ::ShowCaret(m_hWnd);
}

void CEditCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A zero width (minimised window) is skipped, as are calls before OnCreate finished or without
    // data.
    if (cx == 0 || !m_data || !m_created) return;
    int32_t* layout = m_data->m_disp.m_layout;
    // When layout[0] is 1, the wrap column is recomputed from the new width.
    if (layout[0] == 1) {
        // For example, cx 820, margins 50 and 10, char width 8: (820 - 60) / 8 = 95, minus 1 gives
        // 94, or minus 3 gives 92 when m_kinsoku is set.
        int col = (cx - m_rightMargin - m_leftMargin) / m_charWidth - (m_data->m_kinsoku ? 3 : 1);
        if (col < 20) col = 20;
        layout[4] = col;
        // The pixel wrap width falls back to 400 when the product is not positive.
        m_data->m_disp.m_wrapWidth = m_charWidth * col > 0 ? m_charWidth * col : 400;
        // The row breaks depend on the wrap width, so the row index is rebuilt and cached painting
        // dropped before scroll ranges are recomputed.
        RebuildRowIndex(1, 0, 0);
        InvalidatePaintCache();
    }
    // The page size has to be known before the scroll bars and the caret scroll check use it.
    UpdatePageRows();
    UpdateScrollBars();
    UpdateCaret(1, 0, 0);
    UpdateWrapGuide();
    DropBackground();
}

void CEditCtrl::OnTimer(UINT_PTR id) {
    switch (id) {
    // While a drag selection is running, each tick with the pointer outside the text area extends
    // the selection toward it, which lets the view auto-scroll.
    case EDIT_TIMER_SELECT:
        if (m_mouseState) {
            POINT p;
            ::GetCursorPos(&p);
            ::ScreenToClient(m_hWnd, &p);
            RECT client;
            ::GetClientRect(m_hWnd, &client);
            bool outside = p.x < m_leftMargin || p.y < m_topMargin || p.x >= client.right - m_rightMargin ||
                           p.y >= client.bottom - m_bottomMargin;
            if (outside) {
                // State 1 becomes 2 the first time the pointer is found outside.
                if (m_mouseState == 1) m_mouseState = 2;
                ExtendMouseSelection(CPoint(p.x, p.y), 1);
            }
        }
        break;
    case EDIT_TIMER_DBLCLK:
        // The double-click timer is one-shot: it only ends the m_dblClickRunning window.
        KillTimer(EDIT_TIMER_DBLCLK);
        m_dblClickRunning = 0;
        break;
    case EDIT_TIMER_BRACKET:
        KillTimer(EDIT_TIMER_BRACKET);
        ClearBracketHighlight();
        break;
    case EDIT_TIMER_POINTER:
        // The countdown reaches 0 exactly once, and later ticks leave it at 0, so the cursor
        // update and repaint happen one time.
        if (m_pointerCountdown > 0 && --m_pointerCountdown == 0) {
            UpdateMouseCursor();
            Invalidate(FALSE);
        }
        break;
    default: break;
    }
    // Default processing runs for every timer id, after the handling above.
    Default();
}

UINT CEditCtrl::OnGetDlgCode() {
    return m_dlgCode;
}

void CEditCtrl::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // When the message comes from the window's own scroll bar, bar is null, so the bar control is
    // looked up.
    CScrollWnd::OnHScroll(code, pos, bar ? bar : GetScrollBarCtrl(SB_HORZ));
}

void CEditCtrl::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    CScrollWnd::OnVScroll(code, pos, bar ? bar : GetScrollBarCtrl(SB_VERT));
}

LRESULT CEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
        if (m_data) m_data->m_undo->recordingType = 0;
        break;
    case WM_IME_NOTIFY:
        // The caret's look depends on the input method's open status (CreateEditCaret), so it is
        // rebuilt and repositioned when that status changes while focused.
        if (wParam == IMN_SETOPENSTATUS && (m_options & EDOPT_IME_CARET) && ::GetFocus() == m_hWnd)
            CreateEditCaret(1), UpdateCaret(0, 0, 0);
        break;
    // Returning 0 here keeps the base procedure from handling the IME character a second time.
    case WM_IME_CHAR: TypeChar(static_cast<uint32_t>(wParam)); return 0;
    case WM_IME_REQUEST:
        if (wParam == IMR_RECONVERTSTRING) {
            CEditDispData& d = m_data->m_disp;
            // Reconversion is offered only for a non-empty selection within one line outside box
            // mode; anything else returns 0.
            if (!d.HasSelection() || d.m_selStart == d.m_selEnd || d.m_selStart.line != d.m_selEnd.line ||
                d.m_boxMode)
                return 0;
            int len = d.m_selEnd.col - d.m_selStart.col;
            // Same layout as FeedDocument: 32 header bytes, the text, a two-byte terminator.
            DWORD size = static_cast<DWORD>(len) * 2 + 34;
            if (!lParam) return size;
            auto* rs = reinterpret_cast<RECONVERTSTRING*>(lParam);
            if (rs->dwSize < size) return 0;
            EditPos start = d.m_selStart;
            // The caret moves to the selection start so the composition window opens over the text
            // being reconverted.
            m_data->SetCaret(start.line, start.col);
            UpdateCaret(1, 0, 0);
            // The whole selected text is the string, the composition and the target, all starting
            // at offset 0 of the string.
            rs->dwSize = size;
            rs->dwVersion = 0;
            rs->dwStrLen = static_cast<DWORD>(len);
            rs->dwStrOffset = 32;
            rs->dwCompStrLen = static_cast<DWORD>(len);
            rs->dwCompStrOffset = 0;
            rs->dwTargetStrLen = static_cast<DWORD>(len);
            rs->dwTargetStrOffset = 0;
            auto* text = reinterpret_cast<char16_t*>(reinterpret_cast<BYTE*>(rs) + 32);
            const char16_t* src = m_data->GetLineText(start.line) + start.col;
            std::copy(src, src + len, text);
            text[len] = 0;
            // A nonzero result tells the input method the buffer was filled.
            return lParam;
        }
        if (wParam == IMR_DOCUMENTFEED && m_data) return FeedDocument(this, lParam);
        if (wParam == IMR_CONFIRMRECONVERTSTRING && m_data) return ConfirmRange(this, lParam);
        return 0;
    case EDM_INSERTTEXT:
        if (wParam) ReplaceSelection(reinterpret_cast<const char16_t*>(wParam), 0);
        break;
    case EDM_REFRESH: Invalidate(static_cast<BOOL>(wParam)); break;
    case EDM_LINESCHANGED:
        // wParam points to at least four ints; elements 0, 2 and 3 go to RelayoutLines.
        if (wParam) {
            const int* four = reinterpret_cast<const int*>(wParam);
            RelayoutLines(four[0], four[2], four[3], 0);
        }
        break;
    case EDM_REDRAWLINE: InvalidateLine(static_cast<int>(wParam)); break;
    case EDM_REDRAWLINES: RedrawLinesLocal(static_cast<int>(wParam), static_cast<int>(lParam)); break;
    case EDM_REDRAWROW: InvalidateMarginRow(static_cast<int>(wParam)); break;
    case EDM_REDRAWCOLUMN: InvalidateRulerColumn(static_cast<int>(wParam)); break;
    case EDM_RELAYOUT: Relayout(static_cast<int>(wParam), 0); break;
    case EDM_UPDATEMODIFIED: UpdateModifiedColor(); break;
    case EDM_RELAYOUTFROM: RelayoutFrom(static_cast<int>(wParam)); break;
    default: break;
    }
    // Every message except the early returns above also reaches the base procedure.
    return CScrollWnd::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Colours and the modified indicator

void CEditCtrl::SetColor(int index, COLORREF color) {
    // Indices outside 0..15 are ignored.
    if (!m_data || index < 0 || index > 15) return;
    CEditDispData& d = m_data->m_disp;
    // The slot-specific work runs only when the colour actually changes.
    if (d.m_colors[index] != color) {
        d.m_colors[index] = color;
        // Colours 3 and 11 are the ones the IME caret bitmap combines; the display data's caret
        // size is reset to -1, and the depth-colour check below is skipped.
        if (index == 3 || index == 11) {
            d.m_caretWidth = d.m_caretHeight = -1;
            return;
        }
        // Colours 4 and 8 each own a solid pen, in slots 0 and 1, which is replaced with one of
        // the new colour.
        if (index == 4 || index == 8) {
            int slot = index == 4 ? 0 : 1;
            if (d.m_pens[slot]) DeleteObject(d.m_pens[slot]);
            d.m_pens[slot] = CreatePen(PS_SOLID, 0, color);
            return;
        }
    }
    // Depth colours are turned on only when requested and colours 9, 13, 14 and 15 are not all
    // equal; setting all four to one value clears the flag even when requested.
    if (index == 9 || (index >= 13 && index <= 15)) {
        const COLORREF* c = d.m_colors;
        bool differ = !(c[9] == c[13] && c[9] == c[14] && c[9] == c[15]);
        if ((m_options & EDOPT_DEPTH_REQUEST) && differ)
            m_options |= EDOPT_DEPTH_COLORS;
        else
            m_options &= ~EDOPT_DEPTH_COLORS;
    }
}

void CEditCtrl::UpdateModifiedColor() {
    if (!(m_options & EDOPT_MODIFIED_BG) || !m_data) return;
    // The buffer counts as saved when the current undo step id equals the one recorded at save;
    // background slot 0 is used then, slot 1 otherwise.
    bool saved = m_data->CurrentStepId() == m_data->m_savedStepId;
    SetColor(3, saved ? m_modifiedBg[0] : m_modifiedBg[1]);
    // OnPaint repaints the whole window when colour 3 changed since its
    // last paint; make sure a paint comes.
    if (m_hWnd && m_data->m_disp.m_colors[3] != m_paintedBg) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CEditCtrl::ScrollToOrigin() {
    if (HasSelection()) ClearSelection(1);
    ResetCompletion();
    SetScrollPosition(SB_HORZ, 0);
    SetScrollPosition(SB_VERT, 0);
    Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// Positions

EditPos CEditCtrl::PosToRowOffset(EditPos pos, int rowEnd) {
    // The result is (column within the display row, display row). A position equal to a break goes
    // to the later row unless rowEnd is set.
    pos = m_data->ClampPosition(pos);
    const EditLine* l = m_data->GetLine(pos.line);
    int row = 0;
    // breaks[k - 1] is where row k starts. With breaks {10, 20} and col 10, rowEnd 0 gives row 1,
    // col 0; rowEnd 1 gives row 0, col 10. A line without breaks is a single row.
    for (int k = 1; k < l->rowCount && l->breaks; k++) {
        int start = l->breaks[k - 1];
        if (start < pos.col || (start == pos.col && !rowEnd)) row = k;
    }
    return EditPos{pos.col - RowStartOffset(pos.line, row), RowOfLine(pos.line) + row};
}

CPoint CEditCtrl::PosToPoint(EditPos pos) {
    pos = m_data->ClampPosition(pos);
    EditPos ro = PosToRowOffset(pos, 0);
    int vpos = GetScrollPosition(SB_VERT), hpos = GetScrollPosition(SB_HORZ);
    int rowStart = pos.col - ro.col;
    const char16_t* t = m_data->GetLineText(pos.line);
    // x is measured from the line start and then reduced by the width up to the row start, so tab
    // stops stay counted from the line start.
    int x = LinePixelWidth(pos.line, pos.col, nullptr) -
            (rowStart > 0 ? LinePixelWidth(pos.line, rowStart, nullptr) : 0);
    (void)t;
    // The shared lazy DC is released after measuring, as every measuring caller in this file does.
    if (m_data->m_disp.m_clientDC) m_data->m_disp.m_clientDC->Release();
    // The horizontal scroll position counts characters and the vertical one counts rows, hence the
    // scaling by m_charWidth and m_rowPitch.
    return CPoint(m_leftMargin + x - hpos * m_charWidth, (ro.line - vpos) * m_rowPitch + m_topMargin);
}

EditPos CEditCtrl::PointToPos(CPoint pt, int flag) {
    int vpos = GetScrollPosition(SB_VERT), hpos = GetScrollPosition(SB_HORZ);
    int dy = pt.y - m_topMargin;
    // Floor division, so points above the top margin give negative offsets: with pitch 20, dy -1
    // gives -1 and dy -21 gives -2.
    int offset = dy >= 0 ? dy / m_rowPitch : (dy - m_rowPitch + 1) / m_rowPitch;
    int row = vpos + offset;
    // With flag 0, a point above the text area maps to the first visible row rather than an
    // earlier one.
    if (!flag && pt.y < m_topMargin) row = vpos;
    row = std::clamp(row, 0, std::max(DisplayRows() - 1, 0));
    int line = LineOfRow(row);
    const EditLine* l = m_data->GetLine(line);
    int rowInLine = row - RowOfLine(line);
    int start = RowStartOffset(line, rowInLine);
    int end = RowEndOffset(line, rowInLine);
    int x = pt.x - m_leftMargin + hpos * m_charWidth;
    CEditDispData& d = m_data->m_disp;
    // The DC is created on first use and kept in the display data; OnDestroy deletes it.
    if (!d.m_clientDC) d.m_clientDC = new LazyClientDC(m_hWnd, static_cast<HFONT>(m_fonts[0].m_hObject));
    int col;
    if (start == 0) {
        col = textdraw_column_at_x(l->text, &d, nullptr, x);
    } else {
        // Measure from the row's start, the tab stops still counted from the line's.
        int base = textdraw_text_width(l->text, &d, nullptr, start);
        col = textdraw_column_at_x(l->text, &d, nullptr, x + base);
        // The column is never placed before the row's own start.
        col = std::max(col, start);
    }
    d.m_clientDC->Release();
    bool continues = rowInLine + 1 < l->rowCount;
    // On a row that continues, a point past its right end stays at the row end instead of spilling
    // onto the next row.
    if (continues && col > end) col = end;
    (void)end;
    return m_data->ClampPosition(EditPos{col, line});
}

int CEditCtrl::HitLineNumber(CPoint pt) {
    if (!(m_options & EDOPT_LINE_NUMBERS)) return -1;
    // The line-number hit zone ends one and a half characters short of the left margin: with
    // margin 60 and char width 8, x runs 0..47.
    if (pt.y < m_topMargin || pt.x < 0 || pt.x > m_leftMargin - 1 - m_charWidth * 3 / 2) return -1;
    int row = GetScrollPosition(SB_VERT) + (pt.y - m_topMargin) / m_rowPitch;
    if (row >= DisplayRows()) return -1;
    return LineOfRow(row);
}

int CEditCtrl::IsPointOnText(CPoint pt) {
    // Points on or left of the margin, or above the top margin, are never on text.
    if (pt.x <= m_leftMargin || pt.y < m_topMargin) return 0;
    int row = GetScrollPosition(SB_VERT) + (pt.y - m_topMargin) / m_rowPitch;
    if (row >= DisplayRows()) return 0;
    int line = LineOfRow(row);
    int rowInLine = row - RowOfLine(line);
    // The row's own right end: the end offset of a continued row is where the
    // next row starts, which as a position stands on that next row.
    int start = RowStartOffset(line, rowInLine), end = RowEndOffset(line, rowInLine);
    int width = LinePixelWidth(line, end, nullptr) - (start > 0 ? LinePixelWidth(line, start, nullptr) : 0);
    if (m_data->m_disp.m_clientDC) m_data->m_disp.m_clientDC->Release();
    int right = m_leftMargin + width - GetScrollPosition(SB_HORZ) * m_charWidth;
    // A point counts as on text up to and including the pixel where the row's text ends.
    return pt.x <= right ? 1 : 0;
}

int CEditCtrl::IsPointInSelection(CPoint pt) {
    CEditDispData& d = m_data->m_disp;
    if (!HasSelection()) return 0;
    // flag 1 lets points above the view map to earlier rows.
    EditPos p = PointToPos(pt, 1);
    if (d.m_boxMode) {
        int lo = std::min(d.m_selStart.line, d.m_selEnd.line),
            hi = std::max(d.m_selStart.line, d.m_selEnd.line);
        int l0, l1;
        // In box mode each line supplies its own column range, taken as half-open.
        if (p.line < lo || p.line > hi || !m_data->GetBoxColumns(p.line, &l0, &l1)) return 0;
        return p.col >= l0 && p.col < l1 ? 1 : 0;
    }
    // A plain selection is half-open: its start is inside, its end is not.
    return !(p < d.m_selStart) && p < d.m_selEnd ? 1 : 0;
}

void CEditCtrl::SetCaretPos(EditPos pos) {
    pos = m_data->ClampPosition(pos);
    m_data->SetCaret(pos.line, pos.col);
    // m_caretX is the pixel width from the line start, not from the row start.
    m_caretX = LinePixelWidth(pos.line, pos.col, nullptr);
    if (m_data->m_disp.m_clientDC) m_data->m_disp.m_clientDC->Release();
}

void CEditCtrl::StartSelectionAt(EditPos pos) {
    CEditDispData& d = m_data->m_disp;
    // ClearSelection resets box mode, so it is saved and put back to keep the selection kind.
    int box = d.m_boxMode;
    d.ClearSelection();
    d.m_boxMode = box;
    pos = m_data->ClampPosition(pos);
    d.m_mouseAnchor = pos;
    d.m_selStart = d.m_selEnd = pos;
    m_data->SetCaret(pos.line, pos.col);
    int x = LinePixelWidth(pos.line, pos.col, nullptr);
    // A new box selection starts with zero pixel width: both box edges sit at the anchor's x.
    d.m_boxX[0] = d.m_boxX[1] = x;
    if (d.m_clientDC) d.m_clientDC->Release();
}

void CEditCtrl::ExtendSelectionTo(EditPos pos, int move) {
    CEditDispData& d = m_data->m_disp;
    pos = m_data->ClampPosition(pos);
    EditPos a = d.m_mouseAnchor;
    // Without a mouse anchor, the selection start becomes the anchor, or the caret when nothing is
    // selected.
    if (a.line < 0) a = d.m_selStart.line >= 0 ? d.m_selStart : m_data->GetCaret();
    d.m_mouseAnchor = a;
    d.m_selStart = pos < a ? pos : a;
    d.m_selEnd = pos < a ? a : pos;
    if (move) {
        m_data->SetCaret(pos.line, pos.col);
        UpdateCaret(1, 0, 0);
    }
}

int CEditCtrl::HasSelection() {
    CEditDispData& d = m_data->m_disp;
    if (!d.HasSelection()) return 0;
    // A box selection is empty only on a single line with equal box edges; a plain one only when
    // start equals end.
    if (d.m_boxMode) return d.m_selStart.line != d.m_selEnd.line || d.m_boxX[0] != d.m_boxX[1] ? 1 : 0;
    return d.m_selStart == d.m_selEnd ? 0 : 1;
}

void CEditCtrl::ClearSelection(int redraw) {
    CEditDispData& d = m_data->m_disp;
    if (d.HasSelection()) {
        // Emptiness has to be measured before the selection is cleared, since it decides the
        // redraw and the notification.
        bool nonEmpty = HasSelection();
        int a = std::min(d.m_selStart.line, d.m_selEnd.line),
            b = std::max(d.m_selStart.line, d.m_selEnd.line);
        d.ClearSelection();
        if (nonEmpty) {
            if (redraw) RedrawLines(a, b);
            NotifyParent(EDN_SELCHANGED);
        }
    }
    // Word anchors from a double-click are dropped along with the selection.
    m_wordStart = m_wordEnd = EditPos{-1, -1};
    ResetCompletion();
}

void CEditCtrl::PrepareSelection(int extend) {
    // extend 0 drops any selection; extend 1 starts one at the caret when none exists, keeping the
    // box mode.
    if (!extend) {
        if (HasSelection())
            ClearSelection(1);
        else
            m_data->m_disp.ClearSelection();
    } else if (!HasSelection()) {
        CEditDispData& d = m_data->m_disp;
        int box = d.m_boxMode;
        StartSelectionAt(m_data->GetCaret());
        d.m_boxMode = box;
    }
    ResetCompletion();
}

void CEditCtrl::SelectToPosition(EditPos pos, int keepBoxX) {
    CEditDispData& d = m_data->m_disp;
    pos = m_data->ClampPosition(pos);
    if (d.m_boxMode && !keepBoxX) {
        // In box mode the free edge follows the new position's pixel x unless keepBoxX holds it.
        d.m_boxX[1] = LinePixelWidth(pos.line, pos.col, nullptr);
        if (d.m_clientDC) d.m_clientDC->Release();
    }
    if (d.m_mouseAnchor.line < 0) d.m_mouseAnchor = d.m_selStart.line >= 0 ? d.m_selStart : pos;
    // After a word selection the anchor is the far end of the word. With the word at 5..9, pos 2
    // selects 2..9, pos 12 selects 5..12, and pos 7 selects the whole word.
    if (m_wordStart.line >= 0) {
        if (pos < m_wordStart)
            d.m_mouseAnchor = m_wordEnd;
        else if (m_wordEnd < pos)
            d.m_mouseAnchor = m_wordStart;
        else {
            d.m_mouseAnchor = m_wordStart;
            pos = m_wordEnd;
        }
    }
    EditPos oldS = d.m_selStart, oldE = d.m_selEnd;
    EditPos a = d.m_mouseAnchor;
    d.m_selStart = pos < a ? pos : a;
    d.m_selEnd = pos < a ? a : pos;
    // A box covers whole line spans, so every line of both the old and the new selection is
    // redrawn.
    if (d.m_boxMode) {
        int lo = std::min({oldS.line, oldE.line, d.m_selStart.line, d.m_selEnd.line});
        int hi = std::max({oldS.line, oldE.line, d.m_selStart.line, d.m_selEnd.line});
        if (lo < 0) lo = 0;
        RedrawLines(lo, hi);
    } else {
        int lo = std::min({oldS.line < 0 ? pos.line : oldS.line, d.m_selStart.line});
        int hi = std::max({oldE.line, d.m_selEnd.line});
        // Only the lines between the old and the new free end change.
        int prevFree = (oldS == a) ? oldE.line : oldS.line;
        if (prevFree < 0) prevFree = pos.line;
        lo = std::min(prevFree, pos.line);
        hi = std::max(prevFree, pos.line);
        RedrawLines(lo, hi);
        RedrawLineBroadcast(a.line);
    }
    NotifyParent(EDN_SELCHANGED);
}

void CEditCtrl::SelectRange(EditPos from, EditPos to, int box) {
    // A range with from equal to to in plain mode just places the caret; otherwise from is the
    // anchor and to is the caret.
    if (box || !(from == to)) {
        m_data->m_disp.m_boxMode = box;
        StartSelectionAt(from);
        m_data->m_disp.m_boxMode = box;
        m_data->SetCaret(to.line, to.col);
        SelectToPosition(to, 0);
        UpdateCaret(1, 1, 0);
    } else {
        ClearSelection(1);
        m_data->SetCaret(from.line, from.col);
        UpdateCaret(1, 1, 0);
    }
}

void CEditCtrl::SelectWordAtCaret() {
    EditPos c = m_data->GetCaret();
    // The start is where one move forward and one back lands; the end is one more forward move.
    m_data->MoveWord(1);
    m_data->MoveWord(-1);
    EditPos start = m_data->GetCaret();
    m_data->MoveWord(1);
    EditPos end = m_data->GetCaret();
    // A start on another line or after the caret is replaced by the caret itself.
    if (c.line != start.line || c < start) start = EditPos{c.col, c.line};
    // An end on a later line is cut back to the end of the start's line.
    if (end.line != start.line) end = EditPos{m_data->GetLineLength(start.line), start.line};
    // Recording the word lets a following drag extend word by word in SelectToPosition.
    m_wordStart = start;
    m_wordEnd = end;
    StartSelectionAt(start);
    m_data->SetCaret(end.line, end.col);
    SelectToPosition(end, 0);
    UpdateCaret(1, 0, 0);
}

void CEditCtrl::SelectLine(int line) {
    EditPos from{0, line};
    EditPos to =
        line + 1 < m_data->GetLineCount() ? EditPos{0, line + 1} : EditPos{m_data->GetLineLength(line), line};
    m_data->m_disp.m_boxMode = 0;
    m_wordStart = m_wordEnd = EditPos{-1, -1};
    StartSelectionAt(from);
    m_data->SetCaret(to.line, to.col);
    SelectToPosition(to, 0);
    UpdateCaret(1, 0, 0);
}

void CEditCtrl::ClickAt(CPoint pt, int shift) {
    EditPos p = PointToPos(pt, 0);
    if (shift) {
        PrepareSelection(1);
        m_data->SetCaret(p.line, p.col);
        SelectToPosition(p, 0);
    } else {
        int box = m_data->m_disp.m_boxMode;
        ClearSelection(1);
        // Box mode is kept across the clear, as in StartSelectionAt.
        m_data->m_disp.ClearSelection();
        m_data->m_disp.m_boxMode = box;
        SetCaretPos(p);
    }
    // A click drops the remembered x for vertical moves.
    m_goalX = -1;
    // A click at least two characters right of the margin passes rowEnd 1, so a click at a wrap
    // point keeps the caret at the end of the earlier row.
    UpdateCaret(1, 0, pt.x >= m_leftMargin + 2 * m_charWidth ? 1 : 0);
    if (!shift) {
        // A plain click in the line-number column selects that whole line.
        int line = HitLineNumber(pt);
        if (line >= 0) SelectLine(line);
    }
}

// ---------------------------------------------------------------------------
// Caret placement

void CEditCtrl::InvalidateCaretRow(int row) {
    InvalidateMarginRow(row);
    // The caret row's margin is redrawn here and in every other view of the data.
    Broadcast(EDM_REDRAWROW, static_cast<WPARAM>(row), 0);
}

void CEditCtrl::UpdateCaret(int scroll, int force, int rowEnd) {
    if (!m_hWnd || !m_data) return;
    bool focus = ::GetFocus() == m_hWnd;
    // Without force, an unfocused view does nothing.
    if (!force && !focus) return;
    EditPos caret = m_data->GetCaret();
    EditPos ro = PosToRowOffset(caret, rowEnd);
    POINT old{0, 0};
    // The ruler column at the old caret x is invalidated here and in the other views before the
    // caret moves.
    if (focus) {
        ::GetCaretPos(&old);
        Broadcast(EDM_REDRAWCOLUMN, static_cast<WPARAM>(old.x), 0);
        InvalidateRulerColumn(old.x);
    }
    if (scroll) ScrollCaretIntoView(ro);
    if (focus) {
        int vpos = GetScrollPosition(SB_VERT), hpos = GetScrollPosition(SB_HORZ);
        int rowStart = caret.col - ro.col;
        int x = LinePixelWidth(caret.line, caret.col, nullptr) -
                (rowStart > 0 ? LinePixelWidth(caret.line, rowStart, nullptr) : 0);
        if (m_data->m_disp.m_clientDC) m_data->m_disp.m_clientDC->Release();
        CPoint p(m_leftMargin + x - hpos * m_charWidth, (ro.line - vpos) * m_rowPitch + m_topMargin);
        p.y += m_textOffset;
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        // A caret outside the text area is parked one row above the client area, so it is not
        // visible.
        if (p.y < m_topMargin || p.x < m_leftMargin || p.y >= client.bottom - m_bottomMargin ||
            p.x >= client.right - m_rightMargin)
            p.y = -m_rowPitch;
        RECT oldRect{old.x, old.y, old.x + m_caretWidth, old.y + m_textHeight};
        ::InvalidateRect(m_hWnd, &oldRect, FALSE);
        ::SetCaretPos(p.x, p.y);
        HIMC imc = ImmGetContext(m_hWnd);
        COMPOSITIONFORM cf{};
        // Off-screen to the left, the input method places its window itself; past the right edge
        // of the text area, composition starts at the left of the next row.
        if (p.x < 0) {
            cf.dwStyle = CFS_DEFAULT;
        } else {
            cf.dwStyle = CFS_POINT;
            cf.ptCurrentPos = p;
            if (p.x >= m_textArea.right) cf.ptCurrentPos = POINT{m_textArea.left, p.y + m_rowPitch};
        }
        ImmSetCompositionWindow(imc, &cf);
        // A second composition form keeps the composition within the text area.
        COMPOSITIONFORM area{};
        area.dwStyle = CFS_RECT;
        area.ptCurrentPos = cf.ptCurrentPos;
        area.rcArea = m_textArea;
        ImmSetCompositionWindow(imc, &area);
        ImmReleaseContext(m_hWnd, imc);
        Broadcast(EDM_REDRAWCOLUMN, static_cast<WPARAM>(p.x), 0);
        InvalidateRulerColumn(p.x);
        CEditDispData& d = m_data->m_disp;
        if (!d.m_clientDC) d.m_clientDC = new LazyClientDC(m_hWnd, static_cast<HFONT>(m_fonts[0].m_hObject));
        // The parent is told the display column (measured with the lazy DC) and the line.
        int column = m_data->DisplayColumn(caret.line, caret.col, nullptr);
        d.m_clientDC->Release();
        NotifyParent(EDN_CARETMOVED, static_cast<WPARAM>(column), static_cast<LPARAM>(caret.line));
    }
    OnCaretUpdated();
    // On a row change, the margin rows of both the old and the new caret row are redrawn, and with
    // EDOPT_ROW_UNDERLINE both lines too.
    if (ro.line != m_lastCaretRow) {
        if (m_lastCaretRow >= 0) InvalidateCaretRow(m_lastCaretRow);
        InvalidateCaretRow(ro.line);
        if (m_options & EDOPT_ROW_UNDERLINE) {
            if (m_lastCaretRow >= 0) RedrawLineBroadcast(LineOfRow(m_lastCaretRow));
            RedrawLineBroadcast(caret.line);
        }
        m_lastCaretRow = ro.line;
    }
    m_lastCaretCol = ro.col;
    if (m_options & EDOPT_BRACKET_MATCH) UpdateBracketMatch();
}

void CEditCtrl::ScrollCaretIntoView(EditPos ro) {
    int row = ro.line;
    int line = LineOfRow(row);
    int rowStart = RowStartOffset(line, row - RowOfLine(line));
    int x = LinePixelWidth(line, rowStart + ro.col, nullptr) -
            (rowStart > 0 ? LinePixelWidth(line, rowStart, nullptr) : 0);
    if (m_data->m_disp.m_clientDC) m_data->m_disp.m_clientDC->Release();
    // For example, with hpos 0 and 80 page columns, column 85 scrolls by 7 so the caret sits at
    // hpos + 78.
    int column = x / m_charWidth;
    int hpos = GetScrollPosition(SB_HORZ), vpos = GetScrollPosition(SB_VERT);
    int cols = GetPageCols();
    long long dx = 0, dy = 0;
    if (column < hpos)
        dx = column - hpos;
    else if (column > hpos + cols - 2)
        dx = column - (hpos + cols - 2);
    int page = m_pageRows;
    // Rows kept clear below the caret: 3 with EDOPT_PAST_END on pages over 2 rows, otherwise 2,
    // and 1 for pages under 2. With a 30-row page and m 2, row 29 at vpos 0 scrolls by 1.
    int m = (m_options & EDOPT_PAST_END) && page > 2 ? 3 : 2;
    if (page < 2) m = 1;
    if (row < vpos)
        dy = row - vpos;
    else if (row > vpos + page - m)
        dy = row - (vpos + page - m);
    if (dx || dy) ScrollBy(dx, dy, 0);
}

void CEditCtrl::ScrollRows(int rows, int extend, int scroll) {
    int goal = m_goalX;
    CPoint cp = PosToPoint(m_data->GetCaret());
    // The remembered x survives a run of vertical moves; the first move starts from the caret's
    // current x.
    if (goal < 0) goal = cp.x;
    EditPos ro = PosToRowOffset(m_data->GetCaret(), 0);
    int vpos = GetScrollPosition(SB_VERT);
    CPoint target(goal, (ro.line + rows - vpos) * m_rowPitch + m_topMargin);
    // flag 1 lets a target above the view land on an earlier row.
    EditPos p = PointToPos(target, 1);
    PrepareSelection(extend);
    m_data->SetCaret(p.line, p.col);
    if (extend) SelectToPosition(p, 0);
    if (scroll) ScrollBy(0, rows, 0);
    bool sameLine = m_data->GetCaret().line == p.line;
    UpdateCaret(1, 0, sameLine && goal >= m_leftMargin + 2 * m_charWidth ? 1 : 0);
    // The goal is stored last so the next vertical move aims for the same x.
    m_goalX = goal;
}

void CEditCtrl::MoveCaretTo(int line, int column) {
    ClearSelection(1);
    m_data->SetCaret(line, column);
    m_goalX = -1;
    UpdateCaret(1, 0, 0);
}

// ---------------------------------------------------------------------------
// The re-layout family

void CEditCtrl::Relayout(int scroll, int rebuild) {
    if (!m_hWnd || !m_data) return;
    // Steps run in order: drop cached painting, margins, optional full row-index rebuild and lexer
    // state update, then page size, scroll bars, caret, background, wrap guide, and a full
    // repaint.
    InvalidatePaintCache();
    UpdateMargins();
    if (rebuild) {
        RebuildRowIndex(0, 0, INT_MAX);
        if (!(m_options & EDOPT_PLAIN_TEXT)) {
            int changed = 0;
            m_data->UpdateLexStates(0, m_data->GetLineCount() - 1, m_options, &changed);
        }
    }
    UpdatePageRows();
    UpdateScrollBars();
    UpdateCaret(scroll, 0, 0);
    DropBackground();
    UpdateWrapGuide();
    Invalidate(TRUE);
}

void CEditCtrl::RefreshAll() {
    Relayout(0, 1);
}

void CEditCtrl::RelayoutFrom(int scroll) {
    Relayout(scroll, 1);
    // Other views get EDM_RELAYOUT, which WindowProc turns into Relayout(scroll, 0), without the
    // rebuild.
    Broadcast(EDM_RELAYOUT, static_cast<WPARAM>(scroll), 0);
}

void CEditCtrl::InvalidateAll() {
    // Other views receive EDM_REFRESH with erase 1, which WindowProc passes to Invalidate.
    Broadcast(EDM_REFRESH, 1, 0);
    Invalidate(TRUE);
}

void CEditCtrl::Invalidate(BOOL erase) {
    if (!m_hWnd || !IsWindow(m_hWnd)) return;
    ::InvalidateRect(m_hWnd, nullptr, erase);
    // Every invalidation that gets this far also notifies the parent of a layout change.
    NotifyParent(EDN_LAYOUTCHANGED);
}
