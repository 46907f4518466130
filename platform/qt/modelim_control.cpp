// The test drivers' hold on the model input method (platform/qt/modelim),
// which a test program loads through Qt's input-method module: the plugin
// names itself in an application property, and is reached by its methods.
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "display/display.h"
#include "qt_internal.h"

namespace qtplatform {

namespace {
// Every function below looks the plugin up through this application property. It gets null when
// there is no application, or when the property is unset or holds no object. In that case each one
// does nothing, or returns an empty or zero result.
QObject* Model() {
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property("tavrelixModelInputMethod").value<QObject*>() : nullptr;
}
} // namespace

RECT InputMethodCursorRectangle() {
    QObject* focus = QGuiApplication::focusObject();
    if (!focus) return RECT{};
    // The focus object answers the query event by filling in its cursor rectangle.
    QInputMethodQueryEvent q(Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(focus, &q);
    QRect r = q.value(Qt::ImCursorRectangle).toRect();
    // Only a widget's rectangle is mapped from widget to screen coordinates; any other focus
    // object's rectangle is returned as it answered.
    if (auto* w = qobject_cast<QWidget*>(focus)) r.moveTopLeft(w->mapToGlobal(r.topLeft()));
    // QRect's right and bottom are inclusive and RECT's are exclusive, so one is added to each.
    // For example, QRect(10, 20, 5, 8) has right 14 and bottom 27, which gives RECT{10, 20, 15,
    // 28}.
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

bool ModelInputMethodLoaded() {
    return Model() != nullptr;
}

void ModelInputMethodOn(HWND window, bool on) {
    QObject* m = Model();
    if (!m) return;
    QWindow* top = nullptr;
    // The window is resolved to its root ancestor's host. A null window, or a root with no host,
    // passes a null QWindow to the plugin.
    if (qtbk::HostWidget* host = window ? qtbk::HostOf(GetAncestor(window, GA_ROOT)) : nullptr) {
        // winId() makes the widget create its native window, so windowHandle() on the next line
        // returns a QWindow rather than null.
        host->window()->winId();
        top = host->window()->windowHandle();
    }
    // The call is made by method name, and its result is not checked.
    QMetaObject::invokeMethod(m, "setOn", Q_ARG(QWindow*, top), Q_ARG(bool, on));
}

void ModelInputMethodCommitsOnReset(bool commits) {
    if (QObject* m = Model()) QMetaObject::invokeMethod(m, "setCommitOnReset", Q_ARG(bool, commits));
}

void ModelInputMethodBehaviour(int reset, int focus, bool global, int engine) {
    if (QObject* m = Model())
        QMetaObject::invokeMethod(m, "setBehaviour", Q_ARG(int, reset), Q_ARG(int, focus),
                                  Q_ARG(bool, global), Q_ARG(int, engine));
}

void ActivateAsWindowManager(HWND window) {
    QObject* m = Model();
    qtbk::HostWidget* host = window ? qtbk::HostOf(GetAncestor(window, GA_ROOT)) : nullptr;
    // Unlike ModelInputMethodOn, nothing is sent when the window has no host.
    if (!m || !host) return;
    host->window()->winId();
    QMetaObject::invokeMethod(m, "activate", Q_ARG(QWindow*, host->window()->windowHandle()));
}

std::u16string ModelInputMethodPreedit() {
    QString text;
    // When there is no plugin, or the call does not return, the text stays empty.
    if (QObject* m = Model()) QMetaObject::invokeMethod(m, "preedit", Q_RETURN_ARG(QString, text));
    return text.toStdU16String();
}

int ModelInputMethodResets() {
    int n = 0;
    if (QObject* m = Model()) QMetaObject::invokeMethod(m, "resets", Q_RETURN_ARG(int, n));
    return n;
}

} // namespace qtplatform
