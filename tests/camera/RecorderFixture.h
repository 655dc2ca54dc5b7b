/*
 * Gives each test a MyRecorderController built on demand with a device list of its choosing and a
 * thumbnail maker that records its calls. It also collects the action of every "kivoXNotification"
 * status announcement. SetUp points the bundle at a fresh folder under root, sets an originals
 * folder there marked valid, and turns on saving without prompting. start builds and shows the
 * controller. TearDown destroys it before clearing the bundle path.
 */
#pragma once
// A camera station on private services: temporary preferences and folders, scripted alerts, its
// own bus, and either no camera or the built-in test devices.
#include "camera/CameraPrefKeys.h"
#include "camera/MyRecorderController.h"
#include "camera/capture/CaptureDevice.h"
#include "platform/Bundle.h"
#include "platform/PrefKeys.h"
#include "tests/support/StationServices.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

// Serves a fixed device list filtered by media type; an empty list makes a station with no camera.
class ListedDevices : public CaptureDeviceProvider {
public:
    explicit ListedDevices(QList<CaptureDevice> devices) : m_devices(std::move(devices)) {}
    QList<CaptureDevice> inputDevicesWithMediaType(CaptureMediaType type) const override {
        QList<CaptureDevice> list;
        for (const CaptureDevice& d : m_devices)
            if (d.hasMediaType(type))
                list << d;
        return list;
    }
    // Every listed device is reported usable without being tried.
    bool probe(const CaptureDevice&, QString*) const override { return true; }

private:
    QList<CaptureDevice> m_devices;
};

class RecorderFixture : public ::testing::Test, protected kivotest::StationServices {
protected:
    void SetUp() override {
        // A bundle of our own, beside which the camera's working folder is made.
        const QString bundle = root.filePath("Kivo-Video.app");
        QDir().mkpath(bundle);
        // The links let the private bundle find the real share and libexec folders.
        QFile::link(Bundle::shareFolder(), bundle + "/share");
        QFile::link(Bundle::libexecFolder(), bundle + "/libexec");
        Bundle::setBundlePath(bundle);
        defaults->setString(root.filePath("originals"), sPrefOriginalVideosFolder);
        defaults->setBool(true, sPrefOriginalVideosFolderIsValid);
        defaults->setBool(true, sPrefAutoSaveWithoutPrompting);
        distributed->addObserver(&observer, "kivoXNotification", [this](const Notification& n) {
            // Only the "action" value of each announcement is kept, in arrival order.
            statuses << n.userInfo.value("action").toString();
        });
    }
    void TearDown() override {
        // The controller goes first, while the bundle path it was built with is still set.
        recorder.reset();
        Bundle::setBundlePath({});
    }
    MyRecorderController& start(QList<CaptureDevice> devices = {}) {
        recorder = std::make_unique<MyRecorderController>(services(), nullptr,
                                                          std::make_shared<ListedDevices>(devices),
                                                          [this](const QString& movie, const QString& dest) {
                                                              // Each thumbnail request is logged as "movie|dest",
                                                              // and the movie path plus ".jpg" is returned as the
                                                              // thumbnail's path.
                                                              thumbnails << movie + "|" + dest;
                                                              return movie + ".jpg";
                                                          });
        recorder->showWindow();
        return *recorder;
    }
    void post(const QVariantMap& info, const char* name = "KivoVideoAppNotification") {
        distributed->post(name, "", info, true);
        // The short wait lets the event loop deliver the post, so the caller can check its effect
        // right after.
        QTest::qWait(50);
    }
    QString dailyFolder() const;

    QTemporaryDir root;
    QObject observer;
    QStringList statuses;
    QStringList thumbnails;
    // Held by pointer so a test can destroy the station partway through, while a question is still
    // up.
    std::unique_ptr<MyRecorderController> recorder;
};
