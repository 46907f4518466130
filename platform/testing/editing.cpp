// Drivers for the input method, drags, the clipboard and the shell.
#include <cstdlib>
#include <cstring>

#include "testing/driver.h"
#include "win32/ime.h"
#include "win32/process.h"

namespace tvtest {

// Each input-method driver pumps after sending, so the window has handled the event before the
// test looks at it.
void ImePreedit(HWND host, const std::u16string& text) {
    qtplatform::SendInputMethod(host, text, u"");
    Pump();
}

void ImeCommit(HWND host, const std::u16string& text) {
    qtplatform::SendInputMethod(host, u"", text);
    Pump();
}

void ImeCancel(HWND host) {
    // An empty preedit together with an empty commit clears the composition without inserting
    // anything.
    qtplatform::SendInputMethod(host, u"", u"");
    Pump();
}

void ImeSetOpen(HWND host, bool open) {
    win32bk::ImeSetOpen(host, open);
    Pump();
}

std::optional<std::u16string> ImeReconvert(HWND hwnd) {
    // The first request, with lParam 0, only asks for the size. An answer smaller than the
    // RECONVERTSTRING header counts as a refusal.
    LRESULT size = SendMessageW(hwnd, WM_IME_REQUEST, IMR_RECONVERTSTRING, 0);
    if (size < static_cast<LRESULT>(sizeof(RECONVERTSTRING))) return std::nullopt;
    // The block is zeroed and its dwSize is set, so the window knows how much room it may fill.
    std::vector<uint8_t> block(static_cast<size_t>(size), 0);
    auto* rs = reinterpret_cast<RECONVERTSTRING*>(block.data());
    rs->dwSize = static_cast<DWORD>(size);
    if (SendMessageW(hwnd, WM_IME_REQUEST, IMR_RECONVERTSTRING, reinterpret_cast<LPARAM>(rs)) == 0)
        return std::nullopt;
    // dwStrLen counts UTF-16 units of 2 bytes each, and the sum is taken in size_t. For example,
    // offset 40 and length 5 give end 50, which a 48-byte block refuses.
    size_t end = static_cast<size_t>(rs->dwStrOffset) + static_cast<size_t>(rs->dwStrLen) * 2;
    // The string must start after the header and end inside the block, so the copy below never
    // reads outside it.
    if (rs->dwStrOffset < sizeof(RECONVERTSTRING) || end > block.size()) return std::nullopt;
    std::u16string text(rs->dwStrLen, u'\0');
    std::memcpy(text.data(), block.data() + rs->dwStrOffset, rs->dwStrLen * 2);
    return text;
}

POINT ImeCompositionPoint(HWND hwnd) {
    return win32bk::ImeCompositionPoint(hwnd);
}

bool ImeCompositionFont(HWND hwnd, LOGFONTW* font) {
    // The composition font is read from the window's input context, and the BOOL result is turned
    // into bool.
    return ImmGetCompositionFontW(ImmGetContext(hwnd), font) != FALSE;
}

void ImeCompose(HWND host, const std::u16string& text, const std::vector<qtplatform::PreeditClause>& clauses,
                int cursor) {
    qtplatform::SendComposition(host, text, clauses, cursor);
    Pump();
}

bool ShownComposition(HWND* owner, RECT* screen, qtplatform::Image* image) {
    return qtplatform::ShownComposition(owner, screen, image);
}
bool ClickComposition(int x, int y, int button) {
    bool shown = qtplatform::ClickComposition(x, y, button);
    Pump();
    return shown;
}

void UseModelInputMethod() {
    // The module name is forced, and the tests' plugin directory is put in front of any existing
    // QT_PLUGIN_PATH with ':'. An empty or unset old value is replaced outright, so no stray
    // separator is added.
    setenv("QT_IM_MODULE", "tavrelixmodel", 1);
    std::string dir = TAVRELIX_PLUGIN_DIR;
    const char* old = getenv("QT_PLUGIN_PATH");
    setenv("QT_PLUGIN_PATH", old && *old ? (dir + ":" + old).c_str() : dir.c_str(), 1);
}

bool ModelImeLoaded() {
    return qtplatform::ModelInputMethodLoaded();
}

void ModelImeOn(bool on, HWND window) {
    qtplatform::ModelInputMethodOn(window, on);
    Pump();
}

void ModelImeCommitsOnReset(bool commits) {
    qtplatform::ModelInputMethodCommitsOnReset(commits);
}

void ModelImeBehaves(const ModelImeMode& mode) {
    // The enums are passed as ints in their declaration order, which the platform side reads as
    // plain numbers.
    qtplatform::ModelInputMethodBehaviour(int(mode.reset), int(mode.focus), mode.global, int(mode.engine));
}

void ActivateAsWindowManager(HWND window) {
    qtplatform::ActivateAsWindowManager(window);
}

std::u16string ModelImePreedit() {
    return qtplatform::ModelInputMethodPreedit();
}

int ModelImeResets() {
    return qtplatform::ModelInputMethodResets();
}

void DragScript(std::vector<win32bk::DragStep> steps) {
    win32bk::SetDragScript(std::move(steps));
}

DWORD ForeignDrop(HWND hwnd, int x, int y, const win32bk::ClipFormats& formats, DWORD keyState) {
    win32bk::InputModifiers((keyState & MK_SHIFT) != 0, (keyState & MK_CONTROL) != 0, false);
    POINT p{x, y};
    // Enter and Over carry MK_LBUTTON as if the button were held, and Drop gets keyState alone
    // because the button has been released. Each phase runs only while the one before returned a
    // nonzero effect. A refusal ends in Leave with no formats, and the result is then 0.
    DWORD e = win32bk::DragTargetEvent(hwnd, win32bk::DragPhase::Enter, &formats, keyState | MK_LBUTTON, p);
    if (e) e = win32bk::DragTargetEvent(hwnd, win32bk::DragPhase::Over, &formats, keyState | MK_LBUTTON, p);
    if (e)
        e = win32bk::DragTargetEvent(hwnd, win32bk::DragPhase::Drop, &formats, keyState, p);
    else
        win32bk::DragTargetEvent(hwnd, win32bk::DragPhase::Leave, nullptr, 0, p);
    win32bk::InputModifiers(false, false, false);
    Pump();
    return e;
}

void SetClipboard(const win32bk::ClipFormats& formats) {
    win32bk::InjectClipboard(formats);
}

void FailNext(win32bk::ClipFailure what) {
    win32bk::FailNext(what);
}

int LiveGlobalBlocks() {
    return win32bk::LiveGlobalBlocks();
}

namespace {
// Built on first use; the recorder lambda reaches it through this function, so it captures
// nothing.
std::vector<ShellCall>& Calls() {
    static std::vector<ShellCall> c;
    return c;
}
} // namespace

void RecordShell(bool on) {
    // Cleared both when turned on and when turned off, so ShellCalls() starts empty after each
    // switch.
    Calls().clear();
    if (on)
        win32test::SetShellRecorder([](const std::u16string& verb, const std::u16string& file) {
            Calls().push_back({verb, file});
        });
    else
        win32test::SetShellRecorder(nullptr);
}

const std::vector<ShellCall>& ShellCalls() {
    return Calls();
}

} // namespace tvtest
