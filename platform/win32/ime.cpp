// Input contexts and the composition messages.
//
// Every window has an input context, made on first use. Its composition
// lives in one record, a Context, whose phase says where the composition
// is in its life:
//
//   Ended       no composition. The record may remember how the last one
//               ended when the program ended it (a completion with its
//               text, or a drop with the text it dropped).
//   Composing   the input method's preedit is shown in the window's
//               composition window; its clauses, attributes and caret are
//               the record's `comp`.
//   Completing  the program completes it (ImmNotifyIME CPS_COMPLETE, or the
//               focus leaving the window): the input method is being reset.
//               A commit it sends meanwhile is the result, taken once; a
//               preedit it sends meanwhile is part of its reset. Afterwards
//               the result (its commit, else the composition as shown) goes
//               to the window: WM_IME_COMPOSITION with GCS_RESULTSTR, then
//               WM_IME_ENDCOMPOSITION.
//   Dropping    the program drops it (CPS_CANCEL, or the context closed):
//               whatever the input method sends during its reset is
//               ignored; the window gets WM_IME_ENDCOMPOSITION only.
//
// The echo guard. An input method may deliver the composition the program
// completed or dropped once more after its reset returned: some commit
// inside the reset, some an instant later from the event queue (an empty
// preedit first), some to the window that had the focus before. So a
// completion or drop the program made is remembered (`ending`) until the
// next key or preedit; a commit meanwhile that
// repeats the completed text, or any commit after a drop, is swallowed,
// once, whichever window it is sent to. Never twice, never lost.
//
// Routing. The display sends a top-level window's input-method events to
// its host; they go to the window of that top-level window whose context
// holds the composition, else to a remembered ending there (the echo
// guard), else to the focus window when it is inside that top-level
// window, else nowhere: never to a window that did not compose it, nor
// into another top-level window.
//
// The focus. When the focus leaves a window whose context is composing,
// the composition is completed into that window before the new window
// gets WM_SETFOCUS (a window being destroyed has it dropped), whatever
// the input method would do with it on its own.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "win32/ime.h"
#include "win32/ime_composition.h"
#include "wnd_internal.h"

namespace {

enum class Phase { Ended, Composing, Completing, Dropping };

// How the program ended the last composition, remembered for the echo guard.
struct Ending {
    enum How { None, Completed, Dropped } how = None;
    std::u16string text; // completed: the result; dropped: what was shown
    bool echoPending = false;
    // Dropped by closing a context that only the composition had opened:
    // reopening leaves it as the input method had it (off).
    bool closedWhileOff = false;
};

struct Context {
    win32bk::ImeState state;
    Phase phase = Phase::Ended;
    win32bk::Composition comp;
    std::u16string result;               // the committed text while its WM_IME_COMPOSITION runs
    std::optional<std::u16string> taken; // the input method's own commit while completing
    Ending ending;
};

std::map<HWND, Context>& Contexts() {
    static std::map<HWND, Context> m;
    return m;
}

std::function<void(HWND)>& ResetHook() {
    static std::function<void(HWND)> h;
    return h;
}

std::function<void(HWND)>& ChangedHook() {
    static std::function<void(HWND)> h;
    return h;
}

void Changed(HWND hwnd) {
    if (ChangedHook()) ChangedHook()(hwnd);
}

Context* Of(HIMC imc) {
    HWND hwnd = static_cast<HWND>(imc);
    if (!hwnd || !IsWindow(hwnd)) return nullptr;
    return &Contexts()[hwnd];
}

HWND TopOf(HWND hwnd) {
    HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    return top ? top : hwnd;
}

bool Inside(HWND hwnd, HWND top) {
    return hwnd && IsWindow(hwnd) && TopOf(hwnd) == top;
}

// Ends the composition: the window gets the result (if any), then
// WM_IME_ENDCOMPOSITION. `how` is remembered for the echo guard when the
// program ended it.
void End(HWND hwnd, Context& c, const std::u16string& text, Ending::How how) {
    const std::u16string shown = c.comp.text;
    c.phase = Phase::Ended;
    c.comp = win32bk::Composition{};
    c.taken.reset();
    c.result = text;
    const bool closedWhileOff = c.ending.closedWhileOff;
    c.ending = Ending{};
    c.ending.closedWhileOff = closedWhileOff;
    if (how != Ending::None) {
        c.ending.how = how;
        c.ending.text = how == Ending::Completed ? text : shown;
        c.ending.echoPending = true;
    }
    Changed(hwnd);
    if (!text.empty()) SendMessageW(hwnd, WM_IME_COMPOSITION, text.back(), GCS_RESULTSTR);
    if (Context* again = Of(hwnd)) again->result.clear();
    if (IsWindow(hwnd)) {
        SendMessageW(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    Changed(hwnd);
}

// The program completes the composition: the input method's commit during
// its reset, else the composition as shown, is the result, once.
void Complete(HWND hwnd) {
    Context* c = Of(hwnd);
    if (!c || c->phase != Phase::Composing) return;
    std::u16string text = c->comp.text;
    c->phase = Phase::Completing;
    c->taken.reset();
    if (ResetHook()) ResetHook()(hwnd);
    c = Of(hwnd);
    if (!c || c->phase != Phase::Completing) return;
    if (c->taken) text = *c->taken;
    End(hwnd, *c, text, Ending::Completed);
}

// The program drops the composition: nothing of it reaches the window.
void Drop(HWND hwnd) {
    Context* c = Of(hwnd);
    if (!c || c->phase != Phase::Composing) return;
    c->phase = Phase::Dropping;
    if (ResetHook()) ResetHook()(hwnd);
    c = Of(hwnd);
    if (!c || c->phase != Phase::Dropping) return;
    End(hwnd, *c, u"", Ending::Dropped);
}

// The window of host's top-level window whose context holds a composition
// (in any phase but Ended).
HWND Composer(HWND top) {
    for (auto& [hwnd, c] : Contexts())
        if (c.phase != Phase::Ended && Inside(hwnd, top)) return hwnd;
    return nullptr;
}

// The focus window when it is inside the top-level window.
HWND FocusIn(HWND top) {
    HWND f = GetFocus();
    return Inside(f, top) ? f : nullptr;
}

// A key or a new composition: what the program ended before is no longer
// echoed.
void ForgetEndings() {
    for (auto& [hwnd, c] : Contexts()) c.ending.echoPending = false;
}

} // namespace

HIMC ImmGetContext(HWND hwnd) {
    return hwnd && IsWindow(hwnd) ? static_cast<HIMC>(hwnd) : nullptr;
}

BOOL ImmReleaseContext(HWND, HIMC) {
    return TRUE;
}

BOOL ImmGetOpenStatus(HIMC imc) {
    Context* c = Of(imc);
    return c && (c->state.open || c->phase != Phase::Ended) ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC imc, BOOL open) {
    Context* c = Of(imc);
    if (!c) return FALSE;
    HWND hwnd = static_cast<HWND>(imc);
    if (open) {
        // Reopened after a close that only ended a composition: the input
        // method is as it was (the desktop's input method is switched by
        // the user, not by the program).
        bool to = !c->ending.closedWhileOff;
        c->ending.closedWhileOff = false;
        win32bk::ImeSetOpen(hwnd, to);
        return TRUE;
    }
    c->ending.closedWhileOff = false;
    if (c->phase == Phase::Composing) {
        // Turning the input method off ends the composition without a result.
        const bool wasOff = !c->state.open;
        Drop(hwnd);
        c = Of(imc);
        if (!c) return TRUE;
        c->ending.closedWhileOff = wasOff;
    }
    win32bk::ImeSetOpen(hwnd, false);
    return TRUE;
}

LONG ImmGetCompositionStringW(HIMC imc, DWORD index, LPVOID buffer, DWORD bytes) {
    Context* c = Of(imc);
    if (!c) return 0;
    if (index == GCS_CURSORPOS) return c->phase != Phase::Ended ? c->comp.cursor : 0;
    const void* data = nullptr;
    DWORD size = 0, unit = 1;
    switch (index) {
    case GCS_COMPSTR:
        data = c->comp.text.data();
        size = static_cast<DWORD>(c->comp.text.size() * sizeof(char16_t));
        unit = sizeof(char16_t);
        break;
    case GCS_RESULTSTR:
        data = c->result.data();
        size = static_cast<DWORD>(c->result.size() * sizeof(char16_t));
        unit = sizeof(char16_t);
        break;
    case GCS_COMPATTR:
        data = c->comp.attrs.data();
        size = static_cast<DWORD>(c->comp.attrs.size());
        break;
    case GCS_COMPCLAUSE:
        data = c->comp.clauses.data();
        size = static_cast<DWORD>(c->comp.clauses.size() * sizeof(DWORD));
        unit = sizeof(DWORD);
        break;
    default: return 0;
    }
    if (!buffer || bytes == 0) return static_cast<LONG>(size);
    DWORD n = std::min(size, bytes) / unit * unit;
    if (n) std::memcpy(buffer, data, n);
    return static_cast<LONG>(n);
}

BOOL ImmNotifyIME(HIMC imc, DWORD action, DWORD index, DWORD) {
    Context* c = Of(imc);
    if (!c || action != NI_COMPOSITIONSTR) return FALSE;
    HWND hwnd = static_cast<HWND>(imc);
    if (index == CPS_COMPLETE) {
        Complete(hwnd);
        return TRUE;
    }
    if (index == CPS_CANCEL) {
        Drop(hwnd);
        return TRUE;
    }
    return FALSE;
}

BOOL ImmSetCompositionWindow(HIMC imc, const COMPOSITIONFORM* form) {
    Context* c = Of(imc);
    if (!c || !form) return FALSE;
    if (form->dwStyle == CFS_RECT)
        c->state.area = *form;
    else
        c->state.form = *form;
    if (c->phase != Phase::Ended) Changed(static_cast<HWND>(imc));
    return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC imc, COMPOSITIONFORM* form) {
    Context* c = Of(imc);
    if (!c || !form) return FALSE;
    *form = c->state.form;
    return TRUE;
}

BOOL ImmSetCompositionFontW(HIMC imc, const LOGFONTW* font) {
    Context* c = Of(imc);
    if (!c || !font) return FALSE;
    c->state.font = *font;
    c->state.hasFont = true;
    if (c->phase != Phase::Ended) Changed(static_cast<HWND>(imc));
    return TRUE;
}

BOOL ImmGetCompositionFontW(HIMC imc, LOGFONTW* font) {
    Context* c = Of(imc);
    if (!c || !font || !c->state.hasFont) return FALSE;
    *font = c->state.font;
    return TRUE;
}

namespace win32bk {

const ImeState* GetImeState(HWND hwnd) {
    auto it = Contexts().find(hwnd);
    return it == Contexts().end() || !IsWindow(hwnd) ? nullptr : &it->second.state;
}

Composition PlainComposition(const std::u16string& text) {
    Composition c;
    c.text = text;
    c.attrs.assign(text.size(), ATTR_INPUT);
    if (!text.empty()) c.clauses = {0, static_cast<DWORD>(text.size())};
    c.cursor = static_cast<int>(text.size());
    return c;
}

void ImePreedit(HWND host, const std::u16string& text) {
    ImePreedit(host, PlainComposition(text));
}

void ImePreedit(HWND host, const Composition& comp) {
    const HWND top = TopOf(host);
    HWND hwnd = Composer(top);
    if (Context* c = hwnd ? Of(hwnd) : nullptr; c && c->phase != Phase::Composing) {
        // While a composition is completed or dropped, what the input
        // method shows meanwhile is part of its reset.
        return;
    }
    if (comp.text.empty()) {
        // The input method dropped its composition (or shows nothing after
        // a commit): the window is told.
        if (hwnd) End(hwnd, *Of(hwnd), u"", Ending::None);
        return;
    }
    if (!hwnd) {
        // A new composition, in the focus window of this top-level window.
        ForgetEndings();
        hwnd = FocusIn(top);
        Context* c = hwnd && !win32bk::ImeRefused(hwnd) ? Of(hwnd) : nullptr;
        if (!c) return;
        c->phase = Phase::Composing;
        SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    Context* c = Of(hwnd);
    if (!c || c->phase != Phase::Composing) return;
    const size_t n = comp.text.size();
    c->comp.text = comp.text;
    c->comp.attrs = comp.attrs;
    c->comp.attrs.resize(n, ATTR_INPUT);
    // Clauses: ascending starts inside the text, from 0, the length last.
    c->comp.clauses = {0};
    for (DWORD at : comp.clauses)
        if (at > c->comp.clauses.back() && at < n) c->comp.clauses.push_back(at);
    c->comp.clauses.push_back(static_cast<DWORD>(n));
    c->comp.cursor = std::clamp(comp.cursor, 0, static_cast<int>(n));
    c->comp.cursorShown = comp.cursorShown;
    SendMessageW(hwnd, WM_IME_COMPOSITION, comp.text.back(),
                 GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
    if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
    Changed(hwnd);
}

void ImeCommit(HWND host, const std::u16string& text) {
    const HWND top = TopOf(host);
    if (HWND hwnd = Composer(top)) {
        Context& c = *Of(hwnd);
        if (c.phase == Phase::Completing && !c.taken) c.taken = text;
        if (c.phase == Phase::Composing) End(hwnd, c, text, Ending::None);
        return;
    }
    if (text.empty()) return;
    // The echo of a composition the program ended is swallowed, once,
    // wherever the input method sends it.
    for (auto& [hwnd, c] : Contexts()) {
        if (!c.ending.echoPending) continue;
        c.ending.echoPending = false;
        if (c.ending.how == Ending::Dropped || c.ending.text == text) return;
    }
    HWND hwnd = FocusIn(top);
    if (!hwnd) return;
    for (char16_t u : text) SendMessageW(hwnd, WM_CHAR, u, 1);
}

bool ImeComposing(HWND hwnd) {
    auto it = Contexts().find(hwnd);
    return it != Contexts().end() && IsWindow(hwnd) && it->second.phase != Phase::Ended;
}

HWND ImeTarget(HWND host) {
    const HWND top = TopOf(host);
    if (HWND hwnd = Composer(top)) return hwnd;
    return FocusIn(top);
}

void ImeFocusLeaving(HWND hwnd) {
    auto it = Contexts().find(hwnd);
    if (it == Contexts().end() || it->second.phase != Phase::Composing) return;
    std::shared_ptr<Wnd> w = Find(hwnd);
    if (!w || w->destroying)
        Drop(hwnd);
    else
        Complete(hwnd);
}

bool ImeRefused(HWND hwnd) {
    char16_t cls[16] = {};
    if (!hwnd || !IsWindow(hwnd) || !(GetWindowLongW(hwnd, GWL_STYLE) & ES_PASSWORD)) return false;
    GetClassNameW(hwnd, cls, 16);
    std::u16string name(cls);
    for (char16_t& u : name)
        if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32);
    return name == u"edit";
}

void ImeKeyDown(HWND hwnd) {
    if (hwnd) ForgetEndings();
}

void ImeSetOpen(HWND host, bool open) {
    Context* c = Of(ImmGetContext(host));
    if (!c || c->state.open == open) return;
    c->state.open = open;
    SendMessageW(host, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
}

POINT ImeCompositionPoint(HWND hwnd) {
    const ImeState* s = GetImeState(hwnd);
    POINT p{0, 0};
    if (s && s->form.dwStyle != CFS_DEFAULT) return s->form.ptCurrentPos;
    GetCaretPos(&p);
    return p;
}

void SetImeResetHook(std::function<void(HWND)> hook) {
    ResetHook() = std::move(hook);
}

void SetImeChangedHook(std::function<void(HWND)> hook) {
    ChangedHook() = std::move(hook);
}

Composition CurrentComposition(HWND hwnd) {
    Composition out;
    auto it = Contexts().find(hwnd);
    if (it == Contexts().end() || !IsWindow(hwnd) || it->second.phase == Phase::Ended) return out;
    return it->second.comp;
}

bool ImeCompositionArea(HWND hwnd, RECT* area) {
    const ImeState* s = GetImeState(hwnd);
    if (!s || s->area.dwStyle != CFS_RECT) return false;
    *area = s->area.rcArea;
    return true;
}

LOGFONTW ImeDrawingFont(HWND hwnd) {
    LOGFONTW lf{};
    if (const ImeState* s = GetImeState(hwnd); s && s->hasFont) return s->font;
    HGDIOBJ font =
        hwnd && IsWindow(hwnd) ? reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)) : nullptr;
    if (!font || GetObjectW(font, sizeof lf, &lf) != static_cast<int>(sizeof lf))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    return lf;
}

// Default processing of the composition messages.
bool ImeDefault(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (msg == WM_IME_COMPOSITION) {
        if (lParam & GCS_RESULTSTR) {
            auto it = Contexts().find(hwnd);
            if (it == Contexts().end()) return true;
            std::u16string text = it->second.result;
            for (char16_t u : text) SendMessageW(hwnd, WM_IME_CHAR, u, 1);
        }
        return true;
    }
    if (msg == WM_IME_CHAR) {
        SendMessageW(hwnd, WM_CHAR, wParam, lParam);
        return true;
    }
    return msg == WM_IME_STARTCOMPOSITION || msg == WM_IME_ENDCOMPOSITION || msg == WM_IME_NOTIFY ||
           msg == WM_IME_REQUEST;
}

} // namespace win32bk
