/*
 * Loads a named Designer layout from the bundle through a QUiLoader subclass. The subclass builds
 * the program's own window classes for three class names and leaves every other class to the
 * standard factory. The loaded widget is then made a top-level window.
 */
#include "platform/LayoutLoader.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/WindowClasses.h"

#include <QFile>
#include <QUiLoader>

namespace {
class Loader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        if (className == "borderlessWindow")
            w = new borderlessWindow(parent);
        else if (className == "ZOVREK_Window")
            w = new ZOVREK_Window(parent);
        else if (className == "KivoNSPanel")
            w = new KivoNSPanel(parent);
        if (!w)
            return QUiLoader::createWidget(className, parent, name);
        // Named like the base factory's widgets, so lookups by object name find it.
        w->setObjectName(name);
        return w;
    }
};
} // namespace

namespace LayoutLoader {

QString layoutPath(const QString& layoutName) {
    return Bundle::pathForResource(layoutName, "ui");
}

QWidget* load(const QString& layoutName, QWidget* parent) {
    const QString path = layoutPath(layoutName);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        kivoLog(QStringLiteral("Window layout %1 not found in %2").arg(layoutName, Bundle::shareFolder()));
        return nullptr;
    }
    Loader loader;
    QWidget* window = loader.load(&file, parent);
    if (!window) {
        kivoLog(
            QStringLiteral("Window layout %1 could not be loaded: %2").arg(layoutName, loader.errorString()));
        return nullptr;
    }
    // Without the flag, a widget loaded with a parent would be embedded in that parent instead of
    // opening as its own window.
    if (!window->isWindow())
        window->setWindowFlag(Qt::Window);
    return window;
}

} // namespace LayoutLoader
