/*
 * Checks how capture devices and video compression are chosen from preferences, using a fake
 * provider that returns a fixed list for each media type and accepts every probe. Devices are
 * matched by the stored name regardless of letter case, with fallbacks that differ for cameras and
 * microphones. The compression preset comes from a stored list and a stored index, with the
 * standard-definition preset as the default.
 */
#include "camera/CaptureSetup.h"
#include "camera/CameraPrefKeys.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
class FakeDevices : public CaptureDeviceProvider {
public:
    QList<CaptureDevice> muxed, video, sound;
    QList<CaptureDevice> inputDevicesWithMediaType(CaptureMediaType type) const override {
        // Any type other than muxed or video is answered with the sound list.
        return type == CaptureMediaType::Muxed ? muxed : type == CaptureMediaType::Video ? video : sound;
    }
    bool probe(const CaptureDevice&, QString*) const override { return true; }
};

CaptureDevice device(const QString& name, CaptureMediaType type) {
    // The name fills the first two fields; only the media type differs between fake devices.
    return {name, name, {type}, "lavfi", "", {}};
}
} // namespace

TEST(CaptureSetup, ACamcorderIsListedTwiceAndChosenFirst) {
    FakeDevices devices;
    devices.muxed = {device("DV Camcorder", CaptureMediaType::Muxed)};
    devices.video = {device("USB Webcam", CaptureMediaType::Video)};
    devices.sound = {device("Built-in Mic", CaptureMediaType::Sound)};
    kivotest::TempDefaults defaults;

    const QVariantList cameras = CaptureSetup::cameraChoiceList(devices);
    // One camcorder and one webcam give three entries: the camcorder twice, as muxed and as video,
    // then the webcam.
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[0].toMap()["mediatype"], "QTMediaTypeMuxed");
    EXPECT_EQ(cameras[1].toMap(),
              (QVariantMap{{"descriptionstring", "DV Camcorder"}, {"mediatype", "QTMediaTypeVideo"}}));
    EXPECT_EQ(cameras[2].toMap()["descriptionstring"], "USB Webcam");

    const auto camera = CaptureSetup::chooseCamera(devices, *defaults);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->localizedDisplayName, "DV Camcorder");
    EXPECT_EQ(defaults->stringForKey(sPrefDesiredCamera), "DV Camcorder");
    // A muxed camera gets no microphone.
    EXPECT_FALSE(CaptureSetup::chooseMicrophone(devices, *defaults, *camera)); // it has its own sound
}

TEST(CaptureSetup, RememberedDevicesAndTheirFallbacks) {
    FakeDevices devices;
    devices.video = {device("USB Webcam", CaptureMediaType::Video),
                     device("HD Pro Webcam", CaptureMediaType::Video)};
    devices.sound = {device("Built-in Mic", CaptureMediaType::Sound),
                     device("Lapel Mic", CaptureMediaType::Sound)};
    struct Case {
        QString camera, microphone; // remembered
        QString chosenCamera, chosenMicrophone, storedCamera, storedMicrophone;
    };
    // Row one: a name matched regardless of letter case is kept as stored, and an empty microphone
    // falls back to the first and is stored. Row two: an unknown camera falls back to the first
    // and replaces the stored name. Row three: an unknown microphone gives none and its stored
    // name stays.
    const Case cases[] = {
        {"hd pro webcam", "", "HD Pro Webcam", "Built-in Mic", "hd pro webcam", "Built-in Mic"},
        {"Gone Camera", "lapel mic", "USB Webcam", "Lapel Mic", "USB Webcam", "lapel mic"},
        {"", "Gone Mic", "USB Webcam", "", "USB Webcam", "Gone Mic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera.toStdString());
        kivotest::TempDefaults defaults;
        defaults->setString(c.camera, sPrefDesiredCamera);
        defaults->setString(c.microphone, sPrefDesiredMicrophone);
        const auto camera = CaptureSetup::chooseCamera(devices, *defaults);
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->localizedDisplayName, c.chosenCamera);
        const auto mic = CaptureSetup::chooseMicrophone(devices, *defaults, *camera);
        EXPECT_EQ(mic ? mic->localizedDisplayName : QString(), c.chosenMicrophone);
        EXPECT_EQ(defaults->stringForKey(sPrefDesiredCamera), c.storedCamera);
        EXPECT_EQ(defaults->stringForKey(sPrefDesiredMicrophone), c.storedMicrophone);
    }
    FakeDevices none;
    kivotest::TempDefaults defaults;
    // With no devices, nothing is chosen and nothing is stored.
    EXPECT_FALSE(CaptureSetup::chooseCamera(none, *defaults));
    EXPECT_EQ(defaults->stringForKey(sPrefDesiredCamera), "");
}

TEST(CaptureSetup, CompressionListAndTheVideoConnectionsPreset) {
    kivotest::TempDefaults defaults;
    // Nothing saved: the offered presets, numbered, and the standard-definition preset in use.
    auto built = CaptureSetup::compressionChoiceList(*defaults);
    ASSERT_FALSE(built.entries.isEmpty());
    // Each offered entry's description is its index, a dot and a space, then the preset name.
    EXPECT_EQ(built.entries[0].toMap()["descriptionstring"].toString(),
              "0. " + built.entries[0].toMap()["compressionoption"].toString());
    EXPECT_EQ(CaptureSetup::videoCompression(*defaults)->identifier, kSD480SizeH264Video);
    EXPECT_FALSE(defaults->objectForKey(sPrefVideoCompressionOptions).isValid()); // not written back

    const QVariantList saved{QVariantMap{{"compressionoption", "QTCompressionOptions240SizeH264Video"},
                                         {"descriptionstring", "Small"}},
                             QVariantMap{{"compressionoption", "QTCompressionOptionsJPEGVideo"},
                                         {"descriptionstring", "Photo-JPEG"}}};
    defaults->setObject(saved, sPrefVideoCompressionOptions);
    auto listed = CaptureSetup::compressionChoiceList(*defaults);
    // A saved list comes back unchanged; the test expects the 240-size H.264 entry enabled and the
    // JPEG entry disabled.
    EXPECT_EQ(listed.entries, saved);
    EXPECT_EQ(listed.enabled, (QList<bool>{true, false}));

    struct Case {
        qlonglong index;
        QString preset; // "" : none
    };
    // Index 0 picks the saved preset, index 1 points at the disabled entry and gives none, and
    // out-of-range indexes 5 and -1 fall back to the standard-definition preset.
    for (const Case& c : {Case{0, "QTCompressionOptions240SizeH264Video"}, Case{1, ""},
                          Case{5, kSD480SizeH264Video}, Case{-1, kSD480SizeH264Video}}) {
        defaults->setInteger(c.index, sPrefSelectedVideoCompressionIndex);
        const auto preset = CaptureSetup::videoCompression(*defaults);
        EXPECT_EQ(preset ? preset->identifier : QString(), c.preset) << c.index;
    }
    // A stored value that is not a list gives no entries.
    defaults->setString("not a list", sPrefVideoCompressionOptions);
    EXPECT_TRUE(CaptureSetup::compressionChoiceList(*defaults).entries.isEmpty());
}
