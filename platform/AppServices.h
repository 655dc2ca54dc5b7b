#pragma once
// The few requests a station makes of the application itself.
#include <QString>

class AppServices {
public:
    virtual ~AppServices() = default;
    // Opens the trim editor on a movie file.
    virtual void beginEditingMovie(const QString& moviePath) = 0;
    // Finds and launches the flash-writer application (a no-op in green-screen test mode).
    virtual void launchFlashWriter() = 0;
};
