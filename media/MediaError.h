#pragma once
// An error of the media code as the user sees it in an alert.
#include <QString>

struct MediaError {
    QString localizedDescription;
    QString failureReason;
    QString recoverySuggestion;

    static MediaError because(const QString& description, const QString& reason) {
        return {description, reason, {}};
    }
};
