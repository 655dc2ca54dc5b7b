#pragma once
// System information for log headers and diagnostics.
#include <QStandardPaths>
#include <QString>
#include <QVariantMap>
#include <optional>

class ZOVREK_Base {
public:
    ZOVREK_Base() = delete;
    // Machine model and architecture, "Model (arch)": the firmware's product name and the kernel's
    // machine name.
    static QString hostModelAndArch();
    // The operating system's version text (from sw_vers where it exists, else /etc/os-release).
    static QString operatingSystemVersion();
    // {"freePages", "freeBytes", "freeMB"}; nullopt when the statistics cannot be read.
    static std::optional<QVariantMap> vmStats();
    static QString systemVersionInfo();
    // 80 "^", the process name " starting up", systemVersionInfo.
    static QString startupInfo();
    // A new empty file with a unique 16-character name in $TMPDIR (else the temporary folder).
    // Hands back the open descriptor in fd, or closes it when fd is null; "" on failure.
    static QString safeTempFile(int* fd = nullptr);
    // The first standard folder of that type; "" when there is none. The domain (0: all) is
    // accepted for callers' sake; a desktop user has one domain.
    static QString firstFoundDirectoryType(QStandardPaths::StandardLocation type, int domain = 0);
};
