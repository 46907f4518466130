// Qt keys to virtual-key codes (Japanese 106/109 layout), and input injection.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWindow>

#include "qt_internal.h"
#include "win32/menu.h"

namespace qtbk {

// Maps a Qt key code, with its modifiers and text, to a Windows virtual-key code. It sets
// *extended for the keys that a Win32 keyboard reports with the extended-key flag, and returns 0
// when the key neither matches nor types text.
UINT VirtualKey(int key, Qt::KeyboardModifiers mods, const QString& text, bool* extended) {
    *extended = false;
    // The keypad modifier separates number-pad digits and operators from the main keys, and
    // number-pad navigation keys from the dedicated ones.
    bool keypad = mods & Qt::KeypadModifier;
    // Qt's Key_A to Key_Z are 0x41 to 0x5A, the same codes as the letter virtual keys, so they
    // pass through unchanged.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>(key);
    // Key_0 to Key_9 equal the digit virtual keys '0' to '9'; with the keypad modifier, keypad 7
    // becomes VK_NUMPAD0 + 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : static_cast<UINT>(key);
    // Both ranges are contiguous, so Key_F5 gives VK_F1 + 4, which is VK_F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return: return VK_RETURN;
    // Key_Enter is the keypad Enter: the same VK_RETURN as Return, told apart only by the extended
    // flag.
    case Qt::Key_Enter: *extended = true; return VK_RETURN;
    case Qt::Key_Insert: *extended = true; return VK_INSERT;
    case Qt::Key_Delete: *extended = true; return VK_DELETE;
    // Ctrl+Pause is Break, which Win32 reports as VK_CANCEL.
    case Qt::Key_Pause: return (mods & Qt::ControlModifier) ? VK_CANCEL : VK_PAUSE;
    case Qt::Key_Cancel: return VK_CANCEL;
    case Qt::Key_Print: *extended = true; return VK_SNAPSHOT;
    case Qt::Key_Clear: return VK_CLEAR;
    // These keys are extended only from the dedicated block; with the keypad modifier they are
    // number-pad keys with NumLock off, which are not extended.
    case Qt::Key_Home: *extended = !keypad; return VK_HOME;
    case Qt::Key_End: *extended = !keypad; return VK_END;
    case Qt::Key_Left: *extended = !keypad; return VK_LEFT;
    case Qt::Key_Up: *extended = !keypad; return VK_UP;
    case Qt::Key_Right: *extended = !keypad; return VK_RIGHT;
    case Qt::Key_Down: *extended = !keypad; return VK_DOWN;
    case Qt::Key_PageUp: *extended = !keypad; return VK_PRIOR;
    case Qt::Key_PageDown: *extended = !keypad; return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Meta: *extended = true; return VK_LWIN;
    case Qt::Key_Menu: *extended = true; return VK_APPS;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: *extended = true; return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Henkan: return VK_CONVERT;
    case Qt::Key_Muhenkan: return VK_NONCONVERT;
    // All three kana keys give one code.
    case Qt::Key_Hiragana_Katakana:
    case Qt::Key_Hiragana:
    case Qt::Key_Katakana: return VK_DBE_HIRAGANA;
    // All three width keys give one code.
    case Qt::Key_Zenkaku_Hankaku:
    case Qt::Key_Zenkaku:
    case Qt::Key_Hankaku: return VK_DBE_SBCSCHAR;
    case Qt::Key_Eisu_toggle: return VK_DBE_ALPHANUMERIC;
    case Qt::Key_Kanji: return VK_KANJI;
    }
    // Operators count as keypad keys only with the modifier. Otherwise they fall through to the
    // layout lookup below, as main-keyboard characters.
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: return VK_DECIMAL;
        case Qt::Key_Comma: return VK_SEPARATOR;
        case Qt::Key_Slash: *extended = true; return VK_DIVIDE;
        }
    }
    // The printable keys of the Japanese layout, shifted or not: Qt's codes
    // of printable keys are the characters' own.
    if (key == Qt::Key_yen) return VK_OEM_5;
    // Printable ASCII without space, which was matched above.
    if (key > 0x20 && key < 0x7F) {
        // The low byte of the result is the key and the high byte the shift state, or the result
        // is -1 when no key types the character. Masking drops the shift state, so a shifted
        // character reports its unshifted key.
        short scan = VkKeyScanW(static_cast<WCHAR>(key));
        if (scan != -1) return static_cast<UINT>(scan & 0xFF);
    }
    // Anything else that types text (an input method's commit, for one).
    return text.isEmpty() ? 0 : 0xE7; // VK_PACKET
}

} // namespace qtbk

namespace qtplatform {

namespace {
// Converts the program's Mods bits to Qt modifiers. Bits other than the four tested are ignored.
Qt::KeyboardModifiers ToMods(unsigned m) {
    Qt::KeyboardModifiers q;
    if (m & static_cast<unsigned>(Mods::Shift)) q |= Qt::ShiftModifier;
    if (m & static_cast<unsigned>(Mods::Ctrl)) q |= Qt::ControlModifier;
    if (m & static_cast<unsigned>(Mods::Alt)) q |= Qt::AltModifier;
    if (m & static_cast<unsigned>(Mods::Keypad)) q |= Qt::KeypadModifier;
    return q;
}
// Buttons currently held. SendMouse and SendMouseToWindow update it, and all three mouse senders
// report it, so a press, move and release sequence carries the held set as a real mouse would.
Qt::MouseButtons g_buttons;

// QRect's right() and bottom() are inclusive and RECT's are exclusive. A 10×20 rect at (0,0) has
// right() 9, and RECT right 10.
RECT ToRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}
} // namespace

// Delivers synchronously: the widget has handled the key before this returns. A handle with no
// host widget is ignored.
void SendKey(HWND target, int key, unsigned mods, const std::u16string& text, bool press, bool autoRepeat) {
    qtbk::HostWidget* w = qtbk::HostOf(target);
    if (!w) return;
    QKeyEvent ev(press ? QEvent::KeyPress : QEvent::KeyRelease, key, ToMods(mods),
                 QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), autoRepeat);
    QCoreApplication::sendEvent(w, &ev);
}

// Queued instead of sent, so the key arrives when the event loop next runs. postEvent takes
// ownership of the heap event. Auto-repeat is never set here.
void PostKey(HWND target, int key, unsigned mods, const std::u16string& text, bool press) {
    if (qtbk::HostWidget* w = qtbk::HostOf(target))
        QCoreApplication::postEvent(
            w, new QKeyEvent(press ? QEvent::KeyPress : QEvent::KeyRelease, key, ToMods(mods),
                             QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))));
}

// button 1 is right, 2 middle, anything else left. kind 0 presses, 1 releases, anything else
// moves. x and y are client coordinates.
void SendMouse(HWND target, int x, int y, int button, unsigned mods, int kind) {
    qtbk::HostWidget* w = qtbk::HostOf(target);
    if (!w) return;
    Qt::MouseButton b = button == 1 ? Qt::RightButton : button == 2 ? Qt::MiddleButton : Qt::LeftButton;
    // ClientOrigin shifts client coordinates into the widget's own.
    QPointF local = QPointF(x, y) + QPointF(w->ClientOrigin());
    QPointF global = w->mapToGlobal(local);
    QEvent::Type type = kind == 0   ? QEvent::MouseButtonPress
                        : kind == 1 ? QEvent::MouseButtonRelease
                                    : QEvent::MouseMove;
    // The held set is updated before the event is built, so a press lists its own button in
    // buttons() and a release no longer does.
    if (kind == 0) g_buttons |= b;
    if (kind == 1) g_buttons &= ~b;
    // A move carries NoButton as its button but still reports the held ones.
    QMouseEvent ev(type, local, global, kind == 2 ? Qt::NoButton : b, g_buttons, ToMods(mods));
    QCoreApplication::sendEvent(w, &ev);
}

// Sends to the top-level QWindow, not to the widget, so Qt chooses the receiving widget as it
// would for a real click. Any kind other than 0 is sent as a release.
void SendMouseToWindow(HWND target, int x, int y, int button, int kind) {
    qtbk::HostWidget* w = qtbk::HostOf(target);
    QWidget* top = w ? w->window() : nullptr;
    if (!top || !top->windowHandle()) return;
    const Qt::MouseButton b = button == 1 ? Qt::RightButton : button == 2 ? Qt::MiddleButton : Qt::LeftButton;
    // Client point to widget coordinates, then to the top-level widget's coordinates.
    const QPointF local = w->mapTo(top, QPointF(x, y) + QPointF(w->ClientOrigin()));
    if (kind == 0) g_buttons |= b;
    if (kind == 1) g_buttons &= ~b;
    QMouseEvent ev(kind == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                   top->mapToGlobal(local), b, g_buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &ev);
}

// angleY and angleX are angle deltas in Qt's eighths of a degree, 120 per wheel notch. The pixel
// delta stays empty, with no scroll phase and no inversion.
void SendWheel(HWND target, int x, int y, int angleY, int angleX, unsigned mods) {
    qtbk::HostWidget* w = qtbk::HostOf(target);
    if (!w) return;
    QPointF local = QPointF(x, y) + QPointF(w->ClientOrigin());
    QWheelEvent ev(local, w->mapToGlobal(local), QPoint(), QPoint(angleX, angleY), g_buttons, ToMods(mods),
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &ev);
}

// Only emits the application's state signal. No window loses activation.
void SendInputToOtherProgram() {
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
}

void MoveByWindowManager(HWND hwnd, int x, int y) {
    // move() places the frame's corner; the frame is the display's own.
    if (qtbk::HostWidget* w = qtbk::HostOf(hwnd))
        w->move(QPoint(x, y) - (w->geometry().topLeft() - w->frameGeometry().topLeft()));
}

void ResizeByWindowManager(HWND hwnd, int width, int height) {
    // resize sets the size inside the frame.
    if (qtbk::HostWidget* w = qtbk::HostOf(hwnd)) w->resize(width, height);
}

void SetStateByWindowManager(HWND hwnd, ShownState state) {
    qtbk::HostWidget* w = qtbk::HostOf(hwnd);
    if (!w) return;
    const Qt::WindowStates now = w->windowState();
    switch (state) {
    case ShownState::Normal: w->setWindowState(Qt::WindowNoState); break;
    case ShownState::Maximized: w->setWindowState(Qt::WindowMaximized); break;
    // The maximized flag is kept, so showing the window again restores it maximized.
    case ShownState::Minimized: w->setWindowState((now & Qt::WindowMaximized) | Qt::WindowMinimized); break;
    // Clears only minimized: Maximized|Minimized becomes Maximized.
    case ShownState::ShownAgain: w->setWindowState(now & ~Qt::WindowStates(Qt::WindowMinimized)); break;
    }
}

// Runs on a later turn of the event loop. The handle is looked up then, so a window closed
// meanwhile is ignored.
void PostStateByWindowManager(HWND hwnd, ShownState state) {
    QMetaObject::invokeMethod(
        qApp, [hwnd, state] { SetStateByWindowManager(hwnd, state); }, Qt::QueuedConnection);
}

bool ShownMinimized(HWND hwnd) {
    qtbk::HostWidget* w = qtbk::HostOf(hwnd);
    return w && (w->windowState() & Qt::WindowMinimized);
}
bool ShownMaximized(HWND hwnd) {
    qtbk::HostWidget* w = qtbk::HostOf(hwnd);
    return w && (w->windowState() & Qt::WindowMaximized);
}

// Sends straight to the scroll bar in its own coordinates. SB_CTL stands for the vertical bar.
// Only the left button is used, held during moves and released by kind 1.
void SendBarMouse(HWND hwnd, int bar, int x, int y, int kind) {
    qtbk::HostWidget* w = qtbk::HostOf(hwnd);
    QScrollBar* sb = w ? w->Bar(bar == SB_CTL ? SB_VERT : bar) : nullptr;
    if (!sb) return;
    QPointF local(x, y);
    QEvent::Type type = kind == 0   ? QEvent::MouseButtonPress
                        : kind == 1 ? QEvent::MouseButtonRelease
                                    : QEvent::MouseMove;
    QMouseEvent ev(type, local, sb->mapToGlobal(local), kind == 2 ? Qt::NoButton : Qt::LeftButton,
                   kind == 1 ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sb, &ev);
}

bool GetBarGeometry(HWND hwnd, int bar, BarGeometry* g) {
    qtbk::HostWidget* w = qtbk::HostOf(hwnd);
    QScrollBar* sb = w ? w->Bar(bar == SB_CTL ? SB_VERT : bar) : nullptr;
    // False when no bar exists or it is hidden within the host widget.
    if (!sb || !sb->isVisibleTo(w)) return false;
    // The option carries the bar's range and value, from which the style places the slider.
    QStyleOptionSlider opt = qtbk::ScrollBarOption(sb);
    QStyle* st = sb->style();
    g->bar = ToRect(sb->rect());
    g->groove = ToRect(st->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, sb));
    g->slider = ToRect(st->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, sb));
    g->subLine = ToRect(st->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSubLine, sb));
    g->addLine = ToRect(st->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, sb));
    return true;
}

} // namespace qtplatform
