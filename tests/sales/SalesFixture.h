/*
 * FakePlayback stands in for MoviePlayback: it records every loaded path and keeps state and rate
 * strings that react to the player calls. SalesFixture builds a temporary bundle and points the
 * folder preferences into the temporary root. It collects every kKivoVideoAppNotification from the
 * distributed bus into requests, then starts a station or kiosk controller whose playback factory
 * hands out a FakePlayback and keeps a raw pointer to it. Preferences a test relies on are set
 * before start(), and startKiosk() sets kiosk mode itself.
 */
#pragma once
// A sales station on private services: temporary preferences and folders, scripted alerts, its own
// bus, and a playback view that only records what it was asked to do.
#include "platform/Bundle.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "sales/SalesStationKioskWindowController.h"
#include "storage/FolderPaths.h"
#include "tests/support/StationServices.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

class FakePlayback : public MoviePlayback {
public:
    QWidget* view() override { return &m_view; }
    // Loading a path records it and sets "loading". The toggle moves any state but "playing" to
    // "playing", and "playing" to "paused". Fast forward goes from any rate under 2 straight to 2,
    // then adds 2 (0, 2, 4, ...), while rewind always sets -2.
    void setup(const QString& path) override {
        loaded << path;
        m_state = "loading";
    }
    void close() override { m_state = "none"; }
    void playPauseToggle() override { m_state = m_state == "playing" ? "paused" : "playing"; }
    void fastForward() override { m_rate = m_rate < 2.0 ? 2.0 : m_rate + 2.0; }
    void rewind() override { m_rate = -2.0; }
    QString state() const override { return m_state; }
    double rate() const override { return m_rate; }

    QStringList loaded;

private:
    QWidget m_view;
    QString m_state = "none";
    double m_rate = 0;
};

class SalesFixture : public ::testing::Test, protected kivotest::StationServices {
protected:
    // The share and libexec folders of the real bundle are linked into the temporary one so its
    // resources stay reachable. Setting the bundle path makes the temporary "app" folder the place
    // where the kiosk looks for its test movie.
    void SetUp() override {
        // A bundle of our own, beside which the test movie of the kiosk may lie.
        const QString bundle = root.filePath("app/Kivo-Video.app");
        QDir().mkpath(bundle);
        QFile::link(Bundle::shareFolder(), bundle + "/share");
        QFile::link(Bundle::libexecFolder(), bundle + "/libexec");
        Bundle::setBundlePath(bundle);
        defaults->setString(root.filePath("originals"), sPrefOriginalVideosFolder);
        defaults->setString(root.filePath("toburn"), sPrefToBeBurnedFolder);
        distributed->addObserver(&observer, kKivoVideoAppNotification,
                                 [this](const Notification& n) { requests << n.userInfo; });
    }
    // The controller is destroyed first, while the temporary bundle path and folders still exist,
    // and only then is the global bundle path cleared for the next test.
    void TearDown() override {
        station.reset();
        Bundle::setBundlePath({});
    }
    MoviePlaybackFactory fakePlayback() {
        // The station owns the returned view, so playback stays valid only until the station is
        // reset, and a second start() repoints it at the new view.
        return [this](const Services&) {
            auto view = std::make_unique<FakePlayback>();
            playback = view.get();
            return view;
        };
    }
    // The static_cast is valid because station was just created as a Station; later starts replace
    // the previous controller.
    template <class Station = SalesStationWindowController> Station& start() {
        station = std::make_unique<Station>(services(), nullptr, fakePlayback());
        station->showWindow();
        return static_cast<Station&>(*station);
    }
    SalesStationKioskWindowController& startKiosk() {
        defaults->setBool(true, sPrefRunSalesWindowInKioskMode);
        return start<SalesStationKioskWindowController>();
    }
    QString dayFolder() const { return getDailyFolderPathForMasterOriginalVideos(*defaults); }
    // A file in the day's folder, modified the given seconds ago.
    QString addMovie(const QString& name, int secondsAgo = 60) {
        QDir().mkpath(dayFolder());
        const QString path = QDir(dayFolder()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("movie");
        // Backdating the modification time lets tests decide which movie counts as oldest; the
        // default is 60 seconds ago.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                         QFileDevice::FileModificationTime);
        return path;
    }
    // Posts on the distributed bus, then waits 50 ms so the handlers have run before the test
    // checks the result.
    void post(const QVariantMap& info, const char* name = kKivoVideoAppNotification) {
        distributed->post(name, "", info, true);
        QTest::qWait(50);
    }
    // Each entry is the message text and the informative text joined by " | ", the form
    // SalesStationTest compares against.
    QStringList alertTexts() const {
        QStringList texts;
        for (const Alert& a : alerts.shown)
            texts << a.messageText + " | " + a.informativeText;
        return texts;
    }

    QTemporaryDir root;
    QObject observer;
    QList<QVariantMap> requests;
    FakePlayback* playback = nullptr;
    std::unique_ptr<SalesStationWindowController> station;
};
