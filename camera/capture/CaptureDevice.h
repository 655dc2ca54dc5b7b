#pragma once
// Cameras and microphones as the camera station sees them: a display name, the media it delivers,
// and how FFmpeg's device layer opens it.
#include <QList>
#include <QMap>
#include <QString>

enum class CaptureMediaType { Muxed, Video, Sound };

inline constexpr const char* kQTMediaTypeMuxed = "QTMediaTypeMuxed";
inline constexpr const char* kQTMediaTypeVideo = "QTMediaTypeVideo";
inline constexpr const char* kQTMediaTypeSound = "QTMediaTypeSound";
QString mediaTypeName(CaptureMediaType type);

struct CaptureDevice {
    QString uniqueID;
    QString localizedDisplayName;
    QList<CaptureMediaType> mediaTypes;
    QString inputFormat;            // "v4l2", "pulse", "alsa", "lavfi"
    QString url;                    // what the input format opens
    QMap<QString, QString> options; // demuxer options

    bool hasMediaType(CaptureMediaType type) const { return mediaTypes.contains(type); }
    bool operator==(const CaptureDevice& other) const { return uniqueID == other.uniqueID; }
};

// Lists the attached devices and checks that one can be used. The camera station takes one, so
// tests give it a list of their own.
class CaptureDeviceProvider {
public:
    virtual ~CaptureDeviceProvider() = default;
    // The devices that deliver that media type, in the system's order.
    virtual QList<CaptureDevice> inputDevicesWithMediaType(CaptureMediaType type) const = 0;
    // Checks that the device can be used now; false with a reason when not.
    virtual bool probe(const CaptureDevice& device, QString* error) const = 0;
};

// Video4Linux cameras, PulseAudio (else ALSA) microphones, and with KIVO_TEST_DEVICES=1 a
// test-pattern camera and a tone microphone.
class SystemCaptureDevices : public CaptureDeviceProvider {
public:
    QList<CaptureDevice> inputDevicesWithMediaType(CaptureMediaType type) const override;
    bool probe(const CaptureDevice& device, QString* error) const override;

    static CaptureDevice testPatternCamera();
    static CaptureDevice testToneMicrophone();
    static bool testDevicesEnabled();
};
