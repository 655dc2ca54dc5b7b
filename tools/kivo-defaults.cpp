// kivo-defaults: read and change the preferences store that Kivo-Video uses.
//   kivo-defaults read [KEY]
//   kivo-defaults write KEY -bool|-int|-float|-string VALUE
//   kivo-defaults write KEY -array VALUE...
//   kivo-defaults delete KEY
#include "platform/Defaults.h"
#include "platform/Plist.h"
#include "tools/ToolArguments.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
// Every malformed command line ends here, and callers return its status 2 unchanged.
int usage() {
    std::fputs("usage: kivo-defaults read [KEY]\n"
               "       kivo-defaults write KEY -bool|-int|-float|-string VALUE\n"
               "       kivo-defaults write KEY -array VALUE...\n"
               "       kivo-defaults delete KEY\n",
               stderr);
    return 2;
}

// With no key it prints the whole store as plist XML; with a key it prints just that value, and
// exits 1 when the key is absent rather than printing an empty value.
int read(Defaults& defaults, const QStringList& args) {
    if (args.isEmpty()) {
        std::fputs(Plist::toXml(defaults.userValues()).constData(), stdout);
        return 0;
    }
    const QVariantMap values = defaults.userValues();
    if (!values.contains(args.first())) {
        std::fprintf(stderr, "kivo-defaults: no value for %s\n", qPrintable(args.first()));
        return 1;
    }
    std::printf("%s\n", qPrintable(ToolArguments::formatValue(values.value(args.first()))));
    return 0;
}

int write(Defaults& defaults, const QStringList& args) {
    if (args.size() < 2)
        return usage();
    QString error;
    // args[0] is the key, args[1] the type flag and the rest its values; "write Speed -int 5"
    // calls parseTypedValue("-int", ["5"]).
    const auto value = ToolArguments::parseTypedValue(args[1], args.mid(2), &error);
    if (!value) {
        std::fprintf(stderr, "kivo-defaults: %s\n", qPrintable(error));
        return 2;
    }
    defaults.setObject(*value, args[0]);
    // The value only counts as written once synchronize() stores it; otherwise the exit status is
    // 1.
    return defaults.synchronize() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName("kivo-defaults");
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString verb = args.takeFirst();
    Defaults defaults(Defaults::standardFilePath());
    if (verb == "read")
        return read(defaults, args);
    if (verb == "write")
        return write(defaults, args);
    // Delete takes exactly one key; any other count falls through to the usage text.
    if (verb == "delete" && args.size() == 1) {
        defaults.removeObjectForKey(args.first());
        return defaults.synchronize() ? 0 : 1;
    }
    return usage();
}
