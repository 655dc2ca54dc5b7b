#pragma once
// Finds one customer's files in one folder: the top-level entries whose name, up to the first "_"
// (extension removed), equals one of the given customer IDs ignoring case; XML files, folders and
// hidden files never count. Runs synchronously and reports through the delegate's
// doneSearchOperation(QVariantMap) slot before startSearchActionWithParam returns.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class QTimer;

// Keys of the request dictionary (and "delegate": QVariant::fromValue<QObject*>(receiver)).
inline constexpr const char* keySearchPath = "searchPath";
inline constexpr const char* keySearchKey = "searchKey";
inline constexpr const char* keySearchDeep = "searchDeep"; // declared; no search reads it

class KivoPhotoQueryController : public QObject {
    Q_OBJECT
public:
    explicit KivoPhotoQueryController(QObject* parent = nullptr);
    ~KivoPhotoQueryController() override;

    void startSearchActionWithParam(const QVariantMap& request);
    // The result of the last search: full paths in directory order.
    const QStringList& response() const { return m_response; }
    // The request under way; empty once the delegate has been called.
    std::optional<QVariantMap> param() const { return m_param; }

    // Stopping and time-out act on a background query, which this controller never starts: they
    // only matter once one is added.
    void stopSearchAction(QObject* sender = nullptr);
    void stopSearching();
    void searchTimedOut(QTimer* timer);

    // Whether one directory entry's name matches the keys (no keys: everything matches).
    static bool nameMatches(QStringView fileName, const std::optional<QStringList>& keys);

private:
    void finishSearch();

    QStringList m_response;
    std::optional<QVariantMap> m_param;
    QPointer<QObject> m_delegate;
    bool m_queryRunning = false;
    QTimer* m_t = nullptr;
    QTimer* m_timeoutTimer = nullptr;
};
