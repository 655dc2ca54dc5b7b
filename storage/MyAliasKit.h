#pragma once
// A persistent folder reference that survives a rename or a move within its volume. The bytes
// hold the device, the inode, the birth time, the path and the volume's mount point. Resolving
// tries the path first and otherwise looks for the inode under the mount point (a bounded search
// that starts next to where the item was).
#include <QByteArray>
#include <QString>
#include <optional>

class Defaults;

struct AliasRecord {
    quint64 device = 0;
    quint64 inode = 0;
    quint64 birthTimeMs = 0; // 0: the file system keeps none
    QString path;
    QString mountPoint;

    QByteArray toData() const;
    // nullopt for bytes that are not an alias record (any bytes are safe to pass).
    static std::optional<AliasRecord> fromData(const QByteArray& data);
    // nullopt when nothing exists at the path.
    static std::optional<AliasRecord> forPath(const QString& path);
};

class MyAliasKit {
public:
    MyAliasKit() = delete;
    // Alias data for an existing path; empty when the path does not exist.
    static QByteArray aliasDataForPath(const QString& path);
    // The record's bytes; empty for a null record.
    static QByteArray aliasDataForAliasHandle(const AliasRecord* handle);
    // Writes the item's current path; when the record had to be updated (the item moved) and
    // changedData is given, the new alias data.
    static bool resolveAliasFromDataResolvedPathChangedData(const QByteArray& data, QString* resolvedPath,
                                                            QByteArray* changedData);
    static bool resolveAliasFromData(const QByteArray& data, QString* resolvedPath);
    // Stores the alias data of path under the preference key (logs and stores nothing when none).
    static void savePathForKey(Defaults& defaults, const QString& path, const QString& key);

    // The most directory entries one resolution looks at before it gives up.
    static constexpr int kMaxEntriesSearched = 200000;
};
