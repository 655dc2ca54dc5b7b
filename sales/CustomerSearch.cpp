/*
 * Allows one photo search at a time and picks the movie among its results. start sets
 * m_queryStarted before handing folder, IDs and delegate to the query controller, and only
 * finished() clears it.
 */
#include "sales/CustomerSearch.h"

#include "platform/Log.h"

#include <QFileInfo>

bool CustomerSearch::start(const QStringList& ids, const QString& folder, QObject* delegate) {
    if (m_queryStarted) {
        kivoLog("CustomerSearch->start...Another in progress...");
        return false;
    }
    // An empty path, a missing folder or a file in its place refuses the search without setting
    // the flag.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        kivoLog(QStringLiteral("No search: the day's folder [%1] is missing").arg(folder));
        return false;
    }
    m_queryStarted = true;
    m_photoQuery.startSearchActionWithParam({{keySearchPath, folder},
                                             {keySearchKey, ids},
                                             {"delegate", QVariant::fromValue<QObject*>(delegate)}});
    return true;
}

QString CustomerSearch::chooseMovie(const QStringList& found) {
    // List order decides: {"a.jpg", "b.MOV", "c.mp4"} gives "b.MOV".
    for (const QString& path : found) {
        const QString extension = QFileInfo(path).suffix();
        if (extension.compare("mp4", Qt::CaseInsensitive) == 0 ||
            extension.compare("mov", Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}
