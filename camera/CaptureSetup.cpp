/*
 * Builds the camera station's device and compression choices from a CaptureDeviceProvider and the
 * saved preferences. Devices are matched to remembered names without regard to case. When no name
 * is remembered, the first device is chosen and its name is written back to the preferences.
 * Compression comes from an index into a saved option list, falling back to a fixed H.264 preset,
 * and the popup's entries are marked enabled only when a preset of that identifier is offered.
 */
#include "camera/CaptureSetup.h"

#include "camera/CameraPrefKeys.h"
#include "platform/Defaults.h"

namespace {
// The map a popup item carries: the display name and the media type's name.
QVariantMap choice(const CaptureDevice& device, CaptureMediaType type) {
    return {{"descriptionstring", device.localizedDisplayName}, {"mediatype", mediaTypeName(type)}};
}

// The first device whose display name matches, ignoring case, wins when names repeat.
std::optional<CaptureDevice> byName(const QList<CaptureDevice>& devices, const QString& name) {
    for (const CaptureDevice& d : devices)
        if (d.localizedDisplayName.compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return std::nullopt;
}
} // namespace

namespace CaptureSetup {

QList<CaptureDevice> combinedCameraList(const CaptureDeviceProvider& provider) {
    return provider.inputDevicesWithMediaType(CaptureMediaType::Muxed) +
           provider.inputDevicesWithMediaType(CaptureMediaType::Video);
}

QVariantList cameraChoiceList(const CaptureDeviceProvider& provider) {
    QVariantList list;
    // Muxed devices go in once under their own type. The combined list below names them again as
    // video.
    for (const CaptureDevice& d : provider.inputDevicesWithMediaType(CaptureMediaType::Muxed))
        list << choice(d, CaptureMediaType::Muxed);
    for (const CaptureDevice& d : combinedCameraList(provider))
        list << choice(d, CaptureMediaType::Video);
    return list;
}

QVariantList microphoneChoiceList(const CaptureDeviceProvider& provider) {
    QVariantList list;
    for (const CaptureDevice& d : provider.inputDevicesWithMediaType(CaptureMediaType::Sound))
        list << choice(d, CaptureMediaType::Sound);
    return list;
}

std::optional<CaptureDevice> chooseCamera(const CaptureDeviceProvider& provider, Defaults& defaults) {
    const QList<CaptureDevice> cameras = combinedCameraList(provider);
    const QString wanted = defaults.stringForKey(sPrefDesiredCamera);
    // A remembered camera that is no longer attached falls through to the first camera, and that
    // camera's name then replaces the remembered one.
    if (!wanted.isEmpty())
        if (auto found = byName(cameras, wanted))
            return found;
    if (cameras.isEmpty())
        return std::nullopt;
    defaults.setString(cameras.first().localizedDisplayName, sPrefDesiredCamera);
    return cameras.first();
}

std::optional<CaptureDevice> chooseMicrophone(const CaptureDeviceProvider& provider, Defaults& defaults,
                                              const CaptureDevice& camera) {
    // A camera that carries sound, directly or muxed, needs no separate microphone.
    if (camera.hasMediaType(CaptureMediaType::Sound) || camera.hasMediaType(CaptureMediaType::Muxed))
        return std::nullopt;
    const QList<CaptureDevice> microphones = provider.inputDevicesWithMediaType(CaptureMediaType::Sound);
    const QString wanted = defaults.stringForKey(sPrefDesiredMicrophone);
    // With a name remembered, the result is that microphone or nothing, and the preference is left
    // untouched.
    if (!wanted.isEmpty())
        return byName(microphones, wanted);
    if (microphones.isEmpty())
        return std::nullopt;
    defaults.setString(microphones.first().localizedDisplayName, sPrefDesiredMicrophone);
    return microphones.first();
}

std::optional<QVariantMap> selectedCompressionEntry(const Defaults& defaults) {
    const QVariant saved = defaults.objectForKey(sPrefVideoCompressionOptions);
    // A missing saved value, or one of another type, gives no entry.
    if (saved.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = saved.toList();
    const qlonglong index = defaults.integerForKey(sPrefSelectedVideoCompressionIndex);
    // Example: with three saved entries, index 3 or -1 gives no entry, and so does index 1 when
    // that entry is not a map.
    if (index < 0 || index >= list.size() || list.at(index).typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return list.at(index).toMap();
}

std::optional<CompressionOptions> videoCompression(const Defaults& defaults) {
    const auto entry = selectedCompressionEntry(defaults);
    // Without an entry, or with a non-text "compressionoption", the preset fallback below applies.
    const QVariant option = entry ? entry->value("compressionoption") : QVariant();
    if (option.typeId() == QMetaType::QString)
        return CompressionPresets::compressionOptionsWithIdentifier(option.toString());
    return CompressionPresets::compressionOptionsWithIdentifier(kSD480SizeH264Video);
}

CompressionChoices compressionChoiceList(const Defaults& defaults) {
    CompressionChoices choices;
    const QStringList offered =
        CompressionPresets::compressionOptionsIdentifiersForMediaType(CaptureMediaType::Video);
    const QVariant saved = defaults.objectForKey(sPrefVideoCompressionOptions);
    // A saved list, even an empty one, replaces the offered presets entirely.
    if (saved.isValid()) {
        if (saved.typeId() != QMetaType::QVariantList)
            return choices; // a saved value that is no list shows nothing
        choices.entries = saved.toList();
        // Each saved entry is enabled only if its identifier appears among the offered ones,
        // ignoring case, so stale entries stay visible but cannot be picked.
        for (const QVariant& entry : choices.entries)
            choices.enabled << offered.contains(entry.toMap().value("compressionoption").toString(),
                                                Qt::CaseInsensitive);
        return choices;
    }
    // Without a saved list each offered preset becomes an entry numbered from zero. Offered
    // identifiers "A" and "B" become "0. A" and "1. B".
    for (qsizetype n = 0; n < offered.size(); ++n) {
        choices.entries << QVariantMap{
            {"compressionoption", offered[n]},
            {"descriptionstring", QStringLiteral("%1. %2").arg(n).arg(offered[n])}};
        choices.enabled << true;
    }
    return choices;
}

} // namespace CaptureSetup
