#pragma once
// The per-user preferences store: a registration domain (the factory defaults) under the user's own
// values, kept as an XML property list. Values are read at the moment of use: a change made by
// another process (kivo-defaults) is seen at the next read. Every change is written through at once.
// A file unreadable at start is moved aside; one that turns unreadable later (another program
// rewriting it in place) leaves the values in memory until it reads well again.
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QVariant>

class Defaults : public QObject {
    Q_OBJECT
public:
    explicit Defaults(const QString& filePath, QObject* parent = nullptr);

    // The store of this user: $XDG_CONFIG_HOME/Kivo-Video/Kivo-Video.plist.
    static Defaults& standardUserDefaults();
    static QString standardFilePath();
    // Tests (and tools) may put another store in place; the caller keeps ownership.
    static void setStandardUserDefaults(Defaults* defaults);

    QString filePath() const { return m_filePath; }

    // Typed reads: a missing key or a value of another type reads as the empty value.
    QVariant objectForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qlonglong integerForKey(const QString& key) const;
    double floatForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;

    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qlonglong value, const QString& key) { setObject(value, key); }
    void setFloat(double value, const QString& key) { setObject(value, key); }
    void setString(const QString& value, const QString& key) { setObject(value, key); }
    void removeObjectForKey(const QString& key);

    void registerDefaults(const QVariantMap& values);
    // Flushes to disk at once; false when the file could not be written.
    bool synchronize();

    QVariantMap userValues() const;
    QVariantMap registeredValues() const;

    // The values the typed number reads accept: booleans and numbers.
    static bool isNumber(const QVariant& value);

signals:
    // Also emitted by reads, for the keys they find another program changed in the file.
    void valueChanged(const QString& key) const;

private:
    struct FileStamp {
        qint64 mtimeNs = -1;
        qint64 size = -1;
        quint64 inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp stampOfFile() const;
    // Reloads the user domain when the file changed behind our back; returns the keys that changed.
    QStringList reloadIfChanged() const;
    // Reads the file into the user domain (a missing file is an empty one); false, leaving the
    // values as they are, when it cannot be read.
    bool readFileLocked() const;
    // At start only: an unreadable file is moved aside and the store starts empty.
    void setAsideLocked();
    // Writes the user domain; the store's state is all cache of the file, so reads may write too.
    bool writeLocked() const;
    // Takes in what another program changed in the file and announces those keys.
    void refresh() const;
    void notify(const QStringList& keys) const;

    QString m_filePath;
    mutable QMutex m_lock;
    mutable QVariantMap m_user;
    mutable FileStamp m_stamp;
    // The file in place could not be read: it is never written over, and the keys changed meanwhile
    // are written once it reads well again.
    mutable bool m_unreadable = false;
    mutable QSet<QString> m_unsaved;
    QVariantMap m_registered;
};
