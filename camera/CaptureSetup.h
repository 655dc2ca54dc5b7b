#pragma once
// How the camera station picks its devices and compression from the attached devices and the
// preferences: the choice lists, the remembered camera and microphone with their fallbacks, and the
// compression choice list with its disabled unknown entries.
#include "camera/capture/CaptureDevice.h"
#include "camera/capture/CompressionPresets.h"

#include <QVariantList>
#include <optional>

class Defaults;

namespace CaptureSetup {
// Muxed devices first, then video devices, in the system's order.
QList<CaptureDevice> combinedCameraList(const CaptureDeviceProvider& provider);
// {"descriptionstring", "mediatype"} entries: each muxed device, then every camera of the combined
// list as video (a muxed camera so shows twice).
QVariantList cameraChoiceList(const CaptureDeviceProvider& provider);
QVariantList microphoneChoiceList(const CaptureDeviceProvider& provider);

// The remembered camera (display name, any case), else the first one, whose name is then remembered.
std::optional<CaptureDevice> chooseCamera(const CaptureDeviceProvider& provider, Defaults& defaults);
// The remembered microphone; no fallback when a remembered one is missing. With none remembered the
// first microphone, whose name is then remembered. None for a camera that has its own sound.
std::optional<CaptureDevice> chooseMicrophone(const CaptureDeviceProvider& provider, Defaults& defaults,
                                              const CaptureDevice& camera);

// The compression of the video connection: the saved choice when it names a known preset, else
// the standard-definition H.264 preset. Nothing when the saved choice names an unknown preset.
std::optional<CompressionOptions> videoCompression(const Defaults& defaults);
// The saved choice's entry, for a change of compression while the station runs.
std::optional<QVariantMap> selectedCompressionEntry(const Defaults& defaults);

struct CompressionChoices {
    QVariantList entries; // {"compressionoption", "descriptionstring"}
    QList<bool> enabled;  // one per entry
};
CompressionChoices compressionChoiceList(const Defaults& defaults);
} // namespace CaptureSetup
