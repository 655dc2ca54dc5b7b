/*
 * Reads the window manager's stacking list through the Qt application's xcb connection and ties
 * each client window to its process through _NET_WM_PID and /proc/<pid>/exe. frontToBack reduces
 * that list to one entry per process, and activateProgram sends a _NET_ACTIVE_WINDOW request for
 * the frontmost window whose program matches. Without an xcb platform connection they return an
 * empty list or false.
 */
#include "platform/WindowStack.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace {
// Null without a QGuiApplication or under any platform other than xcb, which is what makes the
// public functions do nothing there.
xcb_connection_t* x11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != "xcb")
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Interns with only_if_exists set, so an atom the server has never seen comes back as
// XCB_ATOM_NONE instead of being created; a failed reply also gives NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

// Asks for up to 65536 32-bit items of the property; a missing property, a type mismatch or any
// format other than 32 yields an empty list. The reply xcb allocates is freed here.
QList<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    QList<uint32_t> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 65536), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The value length is in bytes, so dividing by 4 gives the item count: 12 bytes are 3
        // windows.
        const int n = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < n; ++i)
            values.append(data[i]);
    }
    free(reply);
    return values;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
    // Uses the root of the first screen the server lists.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

struct StackedWindow {
    xcb_window_t window;
    qint64 pid;
    QString program;
};

// EWMH lists the stack bottom to top, so it is walked in reverse. Windows without a _NET_WM_PID
// are skipped because they cannot be tied to a process, and a process with several windows appears
// once per window.
QList<StackedWindow> stackFrontToBack(xcb_connection_t* c) {
    QList<StackedWindow> list;
    const xcb_window_t root = rootWindow(c);
    const QList<uint32_t> bottomToTop =
        cardinals(c, root, atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    for (auto it = bottomToTop.crbegin(); it != bottomToTop.crend(); ++it) {
        const QList<uint32_t> pid = cardinals(c, *it, pidAtom, XCB_ATOM_CARDINAL);
        if (pid.isEmpty())
            continue;
        // The executable path of the process, as the kernel links it under /proc.
        const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.first())).symLinkTarget();
        list.append({*it, pid.first(), program});
    }
    return list;
}
} // namespace

namespace WindowStack {

// "/opt/Foo.app/bin/foo" gives "/opt/Foo.app"; "/usr/bin/foo" gives itself, because "/usr" does
// not end in ".app".
QString bundlePathOfProgram(const QString& programPath) {
    const QFileInfo info(programPath);
    const QString binDir = info.absolutePath();
    if (QFileInfo(binDir).fileName() == "bin" && QFileInfo(binDir).absolutePath().endsWith(".app"))
        return QFileInfo(binDir).absolutePath();
    return info.absoluteFilePath();
}

QList<QVariantMap> frontToBack() {
    QList<QVariantMap> apps;
    xcb_connection_t* c = x11Connection();
    if (!c)
        return apps;
    // The list has one entry per window, so the frontmost window of each pid decides its place and
    // later windows of the same pid are dropped.
    QList<qint64> seen;
    for (const StackedWindow& w : stackFrontToBack(c)) {
        if (seen.contains(w.pid))
            continue;
        seen.append(w.pid);
        apps.append({{"BundlePath", bundlePathOfProgram(w.program)}, {"pid", w.pid}});
    }
    return apps;
}

bool activateProgram(const QString& programPath) {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    // Both sides are canonicalised so a program reached through a symlink still matches.
    const QString wanted = QFileInfo(programPath).canonicalFilePath();
    // The stack runs front to back, so the frontmost window of the program is the one activated.
    for (const StackedWindow& w : stackFrontToBack(c)) {
        if (QFileInfo(w.program).canonicalFilePath() != wanted)
            continue;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w.window;
        event.type = atom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // request from a pager: the window manager honours it
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root window with the substructure masks, as EWMH expects for requests to the
        // window manager, and flushed so it leaves before the function returns.
        xcb_send_event(c, 0, rootWindow(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
        return true;
    }
    return false;
}

} // namespace WindowStack
