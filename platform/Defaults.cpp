/*
 * Keeps the user's values as a cache of an XML property list, guarded by one mutex and checked
 * against the file's mtime, size and inode before each read or change. Reads go through refresh,
 * which reloads on a new stamp and emits valueChanged after the lock is released; changes reload
 * first, then update the map and write the whole file. A file that fails to read sets
 * m_unreadable, which blocks writes and gathers changed keys in m_unsaved until a later good read
 * merges them back.
 */
#include "platform/Defaults.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Plist.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace {
// Created on first use and never deleted; a store given to setStandardUserDefaults replaces it
// without being deleted.
Defaults* gStandard = nullptr;
} // namespace

// Bool counts, so true reads as 1 through integerForKey; a string such as "1" does not, and reads
// as 0.
bool Defaults::isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

Defaults::Defaults(const QString& filePath, QObject* parent) : QObject(parent), m_filePath(filePath) {
    QMutexLocker lock(&m_lock);
    // A missing file reads as empty; only an existing file that cannot be opened or parsed is set
    // aside.
    if (!readFileLocked())
        setAsideLocked();
}

QString Defaults::standardFilePath() {
    return Paths::configFolder() + "/Kivo-Video.plist";
}

Defaults& Defaults::standardUserDefaults() {
    if (!gStandard)
        gStandard = new Defaults(standardFilePath());
    return *gStandard;
}

void Defaults::setStandardUserDefaults(Defaults* defaults) {
    gStandard = defaults;
}

// Inode joins mtime and size so a file replaced by rename is seen even when its size and time
// match; a failed stat gives the default stamp, so two missing files compare equal.
Defaults::FileStamp Defaults::stampOfFile() const {
    struct stat st {};
    if (::stat(QFile::encodeName(m_filePath).constData(), &st) != 0)
        return {};
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size),
            quint64(st.st_ino)};
}

bool Defaults::readFileLocked() const {
    // Stamped before reading: a change made during the read leaves a newer stamp on disk, and the
    // next check reads again.
    m_stamp = stampOfFile();
    QFile file(m_filePath);
    if (!file.exists()) {
        m_user.clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto parsed = Plist::parse(file.readAll());
    // A property list whose root is not a dictionary counts as unreadable.
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap)
        return false;
    m_user = parsed->toMap();
    return true;
}

void Defaults::setAsideLocked() {
    // Keep the unreadable file aside, under a name nothing else uses, and start from the factory values.
    const QString aside =
        m_filePath + ".unreadable-" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss_zzz");
    const bool moved = QFile::rename(m_filePath, aside);
    kivoLog(
        QStringLiteral("Preferences file %1 could not be read; %2; starting from the factory defaults")
            .arg(m_filePath, moved ? "kept it as " + aside : QStringLiteral("it could not be moved aside")));
    m_user.clear();
    // A file that stays in place is never written over: it may be all the user has.
    m_unreadable = !moved;
    // After a move the file is missing, so nothing reloads until a new file appears.
    m_stamp = stampOfFile();
}

QStringList Defaults::reloadIfChanged() const {
    QMutexLocker lock(&m_lock);
    if (stampOfFile() == m_stamp)
        return {};
    const QVariantMap before = m_user;
    // Another program may be rewriting the file in place: what it holds at this moment is not a
    // reason to forget the values; they stay until the file changes again and reads well.
    if (!readFileLocked()) {
        // Logged only on the first failure in a row.
        if (!m_unreadable)
            kivoLog(QStringLiteral("Preferences file %1 could not be read; keeping the values in memory and "
                                   "reading it again when it changes")
                        .arg(m_filePath));
        m_unreadable = true;
        return {};
    }
    // Example: A set to 2 while unreadable, the file now reads A=1; A goes back to 2 and the file
    // is written, and since before held 2, A is not reported.
    if (m_unreadable) {
        m_unreadable = false;
        kivoLog(QStringLiteral("Preferences file %1 could be read again").arg(m_filePath));
        // Changes made meanwhile were kept in memory only: they go on top of what the file holds now.
        for (const QString& key : std::exchange(m_unsaved, {})) {
            if (before.contains(key))
                m_user.insert(key, before.value(key));
            else
                m_user.remove(key);
        }
        writeLocked();
    }
    QStringList changed;
    // value() of a missing key is an invalid QVariant, so removed keys count as changed too.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (m_user.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = m_user.cbegin(); it != m_user.cend(); ++it)
        if (!before.contains(it.key()))
            changed << it.key();
    return changed;
}

void Defaults::refresh() const {
    notify(reloadIfChanged());
}

void Defaults::notify(const QStringList& keys) const {
    for (const QString& key : keys)
        emit valueChanged(key);
}

// A user value hides the registered one; a key in neither gives an invalid QVariant.
QVariant Defaults::objectForKey(const QString& key) const {
    refresh();
    QMutexLocker lock(&m_lock);
    auto it = m_user.constFind(key);
    if (it != m_user.cend())
        return *it;
    return m_registered.value(key);
}

bool Defaults::boolForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return isNumber(v) ? v.toDouble() != 0.0 : false;
}

qlonglong Defaults::integerForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (!isNumber(v))
        return 0;
    const double d = v.toDouble();
    // Just under 2^63, so the conversion stays in range; larger magnitudes read as 0.
    if (d >= 9.2e18 || d <= -9.2e18)
        return 0;
    // A Double is cut toward zero: 2.9 reads as 2.
    return v.typeId() == QMetaType::Double ? qlonglong(d) : v.toLongLong();
}

double Defaults::floatForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return isNumber(v) ? v.toDouble() : 0.0;
}

QString Defaults::stringForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QVariantList Defaults::arrayForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList ? v.toList()
                                                                                         : QVariantList();
}

QVariantMap Defaults::dictionaryForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray Defaults::dataForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

bool Defaults::writeLocked() const {
    if (m_unreadable) {
        kivoLog(
            QStringLiteral("Preferences file %1 could not be read; the change is kept in memory until it can")
                .arg(m_filePath));
        return false;
    }
    const QByteArray xml = Plist::toXml(m_user);
    // An empty result means the map could not be turned into a property list; nothing is written.
    if (xml.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes aside and replaces on commit, so other readers never see half a file.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
        kivoLog(QStringLiteral("Could not write the preferences file %1").arg(m_filePath));
        return false;
    }
    // Stamping our own write keeps it from being taken for another program's change.
    m_stamp = stampOfFile();
    return true;
}

void Defaults::setObject(const QVariant& value, const QString& key) {
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // Rejected values change nothing and announce nothing.
    if (!Plist::isPropertyList(value)) {
        kivoLog(QStringLiteral("Refusing to store a value of type %1 for %2").arg(value.typeName(), key));
        return;
    }
    // Reloading first puts this change on top of what another program last wrote instead of over
    // it.
    QStringList changed = reloadIfChanged();
    {
        QMutexLocker lock(&m_lock);
        const bool same = m_user.contains(key) && m_user.value(key) == value;
        if (same) {
            // m_lock is not recursive: a slot that reads the store would lock it again, so signals
            // go out unlocked.
            lock.unlock();
            notify(changed);
            return;
        }
        m_user.insert(key, value);
        if (m_unreadable)
            m_unsaved.insert(key);
        writeLocked();
    }
    // The key is announced once, after the keys the reload found.
    changed.removeAll(key);
    changed << key;
    notify(changed);
}

void Defaults::removeObjectForKey(const QString& key) {
    QStringList changed = reloadIfChanged();
    {
        QMutexLocker lock(&m_lock);
        // A key held only in the registration domain is not removed; only what the reload found is
        // announced.
        if (!m_user.remove(key)) {
            lock.unlock();
            notify(changed);
            return;
        }
        if (m_unreadable)
            m_unsaved.insert(key);
        writeLocked();
    }
    changed.removeAll(key);
    changed << key;
    notify(changed);
}

void Defaults::registerDefaults(const QVariantMap& values) {
    QStringList keys;
    {
        QMutexLocker lock(&m_lock);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            m_registered.insert(it.key(), it.value());
            keys << it.key();
        }
    }
    // Every given key is announced, even one whose value did not change.
    notify(keys);
}

bool Defaults::synchronize() {
    refresh();
    QMutexLocker lock(&m_lock);
    // With no values and no file there is nothing to flush, so no empty file is made.
    if (m_user.isEmpty() && !QFile::exists(m_filePath))
        return true;
    return writeLocked();
}

QVariantMap Defaults::userValues() const {
    refresh();
    QMutexLocker lock(&m_lock);
    return m_user;
}

// Registered values never come from the file, so no refresh is needed.
QVariantMap Defaults::registeredValues() const {
    QMutexLocker lock(&m_lock);
    return m_registered;
}
