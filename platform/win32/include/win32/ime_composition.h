// The composition as the input method shows it (its clauses, their
// attributes and its caret), the hooks by which the display backend learns
// of changes and resets its input method, and the font the composition is
// drawn in. For the display backend and the tests; programs use the Imm
// calls of win32/ime.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win32/ime.h"

#define GCS_COMPATTR 0x0010
#define GCS_COMPCLAUSE 0x0020
#define GCS_CURSORPOS 0x0080
#define ATTR_INPUT 0x00
#define ATTR_TARGET_CONVERTED 0x01
#define ATTR_CONVERTED 0x02
#define ATTR_TARGET_NOTCONVERTED 0x03

namespace win32bk {

// A composition: the text, one ATTR_* per unit, the clause starts (from 0,
// ascending; the text's length is added last), and its caret.
struct Composition {
    std::u16string text;
    std::vector<BYTE> attrs;
    std::vector<DWORD> clauses;
    int cursor = 0;
    bool cursorShown = true;
};
// One clause of input, its caret at the end.
Composition PlainComposition(const std::u16string& text);

// The window's composition now (empty text when it has none), its clauses
// ending with the text's length.
Composition CurrentComposition(HWND hwnd);
// The composition area of the window (CFS_RECT), when it set one.
bool ImeCompositionArea(HWND hwnd, RECT* area);

void ImePreedit(HWND host, const Composition& composition);
// Whether the window's context holds a composition.
bool ImeComposing(HWND hwnd);
// The window an input-method event or query on a host is for: the one of
// its top-level window holding the composition, else the focus window when
// inside it, else none.
HWND ImeTarget(HWND host);
// The focus leaves the window: its composition is completed into it
// (dropped when the window is being destroyed).
void ImeFocusLeaving(HWND hwnd);
// Whether the window refuses the input method (a password edit).
bool ImeRefused(HWND hwnd);
// A key reaches the window: the echo guard ends.
void ImeKeyDown(HWND hwnd);

// The text around the caret of the window an input-method query on a host
// is for, as it answers IMR_DOCUMENTFEED: its line, the caret in it and the
// other end of a selection inside that line (the caret when none). False
// when the window tells none (a password edit never does).
struct Surrounding {
    std::u16string text;
    int cursor = 0, anchor = 0;
};
bool ImeSurrounding(HWND host, Surrounding* out);
// The input method replaces `length` units at `from` relative to the caret
// of the window it types into (its own commit undone, or reconverted): the
// range becomes that window's selection (IMR_CONFIRMRECONVERTSTRING), which
// the commit or the composition that follows replaces. A selection there
// already is part of the range (Qt counts from the selection's start, with
// the selection taken out; some input methods count it in).
void ImeReplace(HWND host, int from, int length);
// The caret moved (SetCaretPos): the hook hears of it for the focus window,
// whose text around the caret the input method may have to learn again.
void ImeCaretMoved(HWND hwnd);
void SetImeSurroundingHook(std::function<void(HWND)> hook);
// A window moved, was resized, shown or hidden: a composition in it or in
// one of its children is shown again where its window now is.
void ImeWindowMoved(HWND hwnd);

// The font the composition is drawn in: the one set with
// ImmSetCompositionFontW, else the window's own (WM_GETFONT), else the
// default GUI font.
LOGFONTW ImeDrawingFont(HWND hwnd);
// Called after a window's composition, its composition window or its font
// changed: the backend shows the composition again.
void SetImeChangedHook(std::function<void(HWND)> hook);

} // namespace win32bk
