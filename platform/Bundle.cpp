/*
 * Finds the bundle folder and builds the paths inside it. bundlePath tries a test override, then
 * KIVO_BUNDLE_DIR, then the folder above the executable's when it holds share/Info.plist, then the
 * folder fixed at build time; every other function calls it afresh, so a new override takes effect
 * at once. Lookups answer an empty string when a name is rejected or nothing is found.
 */
#include "platform/Bundle.h"

#include "platform/Plist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef KIVO_BUILD_BUNDLE_DIR
// Without a build-time folder, the last fallback of bundlePath is the empty path.
#define KIVO_BUILD_BUNDLE_DIR ""
#endif

namespace {
QString& overridePath() {
    static QString path;
    return path;
}

bool looksLikeBundle(const QString& dir) {
    return QFileInfo::exists(dir + "/share/Info.plist");
}
} // namespace

namespace Bundle {

QString bundlePath() {
    if (!overridePath().isEmpty())
        return overridePath();
    const QString env = qEnvironmentVariable("KIVO_BUNDLE_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    if (QCoreApplication::instance()) {
        // The executable sits in bin/, so one level up is the bundle: X.app/bin gives X.app.
        const QString fromExe = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
        if (looksLikeBundle(fromExe))
            return fromExe;
    }
    return QDir::cleanPath(QStringLiteral(KIVO_BUILD_BUNDLE_DIR));
}

void setBundlePath(const QString& path) {
    overridePath() = path;
}

QString containingFolder() {
    return QFileInfo(bundlePath()).absolutePath();
}
QString binFolder() {
    return bundlePath() + "/bin";
}
QString libexecFolder() {
    return bundlePath() + "/libexec";
}
QString shareFolder() {
    return bundlePath() + "/share";
}

QString pathForAuxiliaryExecutable(const QString& name) {
    // A name with a slash could point into another folder, so only plain file names are looked up.
    if (name.isEmpty() || name.contains('/'))
        return {};
    const QString path = libexecFolder() + "/" + name;
    return QFileInfo::exists(path) ? path : QString();
}

QString pathForResource(const QString& name, const QString& type) {
    if (name.isEmpty() || name.contains("..") || type.contains('/'))
        return {};
    // An empty type takes the name as it is; ("FactoryDefault", "plist") gives
    // FactoryDefault.plist.
    const QString file = type.isEmpty() ? name : name + "." + type;
    // The first folder that holds the file wins, so share/ comes before its images/ and layouts/
    // folders.
    for (const QString& dir :
         {shareFolder(), shareFolder() + "/images", shareFolder() + "/layouts", libexecFolder()}) {
        const QString path = dir + "/" + file;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QVariantMap infoDictionary() {
    QFile file(shareFolder() + "/Info.plist");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto parsed = Plist::parse(file.readAll());
    return parsed ? parsed->toMap() : QVariantMap();
}

} // namespace Bundle
