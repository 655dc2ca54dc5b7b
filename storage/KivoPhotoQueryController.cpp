/*
 * Lists the top-level files of one folder, keeps those whose customer part matches the request's
 * keys, then hands the request back to the delegate. startSearchActionWithParam stores the request
 * and delegate, collects full paths into m_response, and always ends in finishSearch, which calls
 * doneSearchOperation and then clears m_param. Callers read response() from that slot or after the
 * call returns.
 */
#include "storage/KivoPhotoQueryController.h"

#include "platform/AlertPresenter.h"
#include "platform/Log.h"
#include "storage/DelegateCall.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <dirent.h>
#include <sys/stat.h>

KivoPhotoQueryController::KivoPhotoQueryController(QObject* parent) : QObject(parent) {}

KivoPhotoQueryController::~KivoPhotoQueryController() = default;

bool KivoPhotoQueryController::nameMatches(QStringView fileName, const std::optional<QStringList>& keys) {
    const qsizetype dot = fileName.lastIndexOf('.');
    // dot > 0 means a leading dot starts no extension; a name ending in ".xml", in any case, is
    // excluded before the keys are looked at.
    const bool hasExtension = dot > 0;
    if (hasExtension && fileName.sliced(dot + 1).compare(u"xml", Qt::CaseInsensitive) == 0)
        return false;
    // Having no keys at all matches everything, while an empty key list matches nothing.
    if (!keys)
        return true;
    const QStringView stem = hasExtension ? fileName.first(dot) : fileName;
    const qsizetype underscore = stem.indexOf('_');
    // The customer part is the stem up to the first "_": "C123_photo.JPG" gives "C123", which
    // matches the key "c123".
    const QStringView customer = underscore >= 0 ? stem.first(underscore) : stem;
    for (const QString& key : *keys)
        if (customer.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void KivoPhotoQueryController::startSearchActionWithParam(const QVariantMap& request) {
    KIVO_ENTRY();
    m_param = request;
    m_delegate = delegateFromParameters(request);
    // The previous result is dropped before a new search, even one that finds no folder.
    m_response = QStringList();

    std::optional<QStringList> keys;
    if (request.contains(keySearchKey)) {
        const QVariant value = request.value(keySearchKey);
        // A single text becomes one key; byte arrays are kept out of the list conversion, and any
        // other type becomes an empty list.
        if (value.typeId() == QMetaType::QString)
            keys = QStringList{value.toString()};
        else if (value.canConvert<QStringList>() && value.typeId() != QMetaType::QByteArray)
            keys = value.toStringList();
        else {
            kivoLog(QStringLiteral("startSearchActionWithParam => searchKey of type %1 matches nothing")
                        .arg(value.typeName()));
            keys = QStringList();
        }
    }

    const QString path = request.value(keySearchPath).toString();
    // A missing or non-folder path still reaches finishSearch, with an empty response.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        const QUrl url = QUrl::fromLocalFile(path);
        if (!url.isValid()) {
            Alert alert;
            alert.messageText = "Unable to Form NSURL from path...";
            alert.informativeText =
                QStringLiteral("path is: %1 \n\nMaybe path needs to Escape Sequenced....").arg(path);
            AlertPresenter::shared().presentAlert(alert); // a search may come from a remote action
        } else if (DIR* dir = ::opendir(QFile::encodeName(path).constData())) {
            const QString folder = path.endsWith('/') ? path : path + '/';
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] == '.')
                    continue; // hidden files, "." and ".."
                const QString name = QFile::decodeName(entry->d_name);
                bool isFolder = entry->d_type == DT_DIR;
                // Where readdir gives no type, lstat decides; a symbolic link is not counted as a
                // folder either way, so links to folders are matched like files.
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    isFolder = ::lstat(QFile::encodeName(folder + name).constData(), &st) == 0 &&
                               S_ISDIR(st.st_mode);
                }
                if (isFolder) {
                    kivoLog(QStringLiteral("Inside %1->[%2] skipping Folder: %3")
                                .arg("KivoPhotoQueryController", "startSearchActionWithParam", name));
                    continue;
                }
                if (nameMatches(name, keys))
                    m_response << folder + name;
            }
            ::closedir(dir);
        } else {
            kivoLog(QStringLiteral("%1 bumped into an error with enumeratorAtURL = %2")
                        .arg(path, url.toString()));
        }
    }
    finishSearch();
}

void KivoPhotoQueryController::finishSearch() {
    kivoLog(QStringLiteral("self.response: %1 ").arg(m_response.join(", ")));
    const QVariantMap request = m_param.value_or(QVariantMap());
    // The delegate runs while m_param still holds the request, so param() is non-empty inside the
    // slot.
    callDelegate(m_delegate.data(), "doneSearchOperation", request);
    m_param.reset();
}

void KivoPhotoQueryController::stopSearchAction(QObject*) {
    stopSearching();
}

void KivoPhotoQueryController::stopSearching() {
    if (!m_queryRunning)
        return;
    // Clearing the flag first keeps a second stop from reporting twice.
    m_queryRunning = false;
    if (m_t)
        m_t->stop();
    finishSearch();
}

void KivoPhotoQueryController::searchTimedOut(QTimer* timer) {
    if (timer)
        timer->stop();
    // The time-out reports an empty result but leaves m_param set.
    m_response.clear();
    kivoLog("search Took TOO LONG...");
    callDelegate(m_delegate.data(), "doneSearchOperation", m_param.value_or(QVariantMap()));
}
