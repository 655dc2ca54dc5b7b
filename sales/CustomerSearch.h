#pragma once
// Looking a customer's movie up by customer ID in the day's folder: one search at a time, and which
// of the files found is the movie to show.
#include "storage/KivoPhotoQueryController.h"

#include <QStringList>

class CustomerSearch {
public:
    bool queryStarted() const { return m_queryStarted; }
    KivoPhotoQueryController& photoQuery() { return m_photoQuery; }
    // Starts a search of the folder for the IDs; the delegate's doneSearchOperation is called before
    // this returns. False (logged) when a search runs already or the folder is missing.
    bool start(const QStringList& ids, const QString& folder, QObject* delegate);
    // The delegate was called: the next search may start.
    void finished() { m_queryStarted = false; }
    // The first found file whose extension is mp4 or mov, any case; "" when none.
    static QString chooseMovie(const QStringList& found);

private:
    KivoPhotoQueryController m_photoQuery;
    bool m_queryStarted = false;
};
