#pragma once
// Where the program's parts are. The bundle folder (Kivo-Video.app) holds bin/ (the program and
// its tools), libexec/ (auxiliary executables and scripts) and share/ (resources).
#include <QString>
#include <QVariantMap>

namespace Bundle {
QString bundlePath();
// Tests point the bundle elsewhere; an empty path returns to the normal lookup.
void setBundlePath(const QString& path);
// The folder that contains the bundle.
QString containingFolder();
QString binFolder();
QString libexecFolder();
QString shareFolder();
// An auxiliary executable or script of libexec/, or "" when the bundle has none by that name.
QString pathForAuxiliaryExecutable(const QString& name);
// A resource by name and type ("FactoryDefault", "plist"), searched in share/, its images/ and
// layouts/ folders and libexec/; "" when there is none.
QString pathForResource(const QString& name, const QString& type);
// share/Info.plist: CFBundleShortVersionString, NSHumanReadableCopyright, ...
QVariantMap infoDictionary();
} // namespace Bundle
