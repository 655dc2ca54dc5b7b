/*
 * Finds the cameras and microphones on Linux and checks a device before use. Cameras are the
 * /dev/video* nodes whose V4L2 capability query reports video capture. Microphones come from
 * FFmpeg's device listing for PulseAudio, with ALSA asked only when Pulse gives none. With
 * KIVO_TEST_DEVICES=1, generated lavfi sources are put first in each list. Each device carries the
 * input format and URL that are later handed to FFmpeg.
 */
#include "camera/capture/CaptureDevice.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

namespace {
QList<CaptureDevice> videoForLinuxCameras() {
    QList<CaptureDevice> cameras;
    // QDir::System is needed because device nodes are not regular files. Name order lists video0
    // before video1.
    const QStringList nodes = QDir("/dev").entryList({"video*"}, QDir::System, QDir::Name);
    for (const QString& node : nodes) {
        const QString path = "/dev/" + node;
        // A non-blocking open keeps the scan from waiting on a node; nodes that cannot be opened
        // are skipped.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!ok)
            continue;
        // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone; otherwise the
        // capabilities of the whole device are used.
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // Metadata and output nodes of the same camera are not cameras.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
            continue;
        // When the card name is empty, the node path is used as the display name.
        const QString card = QString::fromUtf8(reinterpret_cast<const char*>(cap.card)).trimmed();
        // The ID is "v4l2:" plus the node path, for example "v4l2:/dev/video0", so it follows the
        // node path.
        cameras.append(
            {"v4l2:" + path, card.isEmpty() ? path : card, {CaptureMediaType::Video}, "v4l2", path, {}});
    }
    return cameras;
}

QList<CaptureDevice> soundSources(const char* format) {
    QList<CaptureDevice> mics;
    const AVInputFormat* input = av_find_input_format(format);
    if (!input)
        return mics;
    AVDeviceInfoList* list = nullptr;
    // If listing fails, the result is an empty list, and the list is freed on this path as well as
    // at the end.
    if (avdevice_list_input_sources(input, nullptr, nullptr, &list) < 0 || !list) {
        avdevice_free_list_devices(&list);
        return mics;
    }
    for (int i = 0; i < list->nb_devices; ++i) {
        const AVDeviceInfo* info = list->devices[i];
        const QString name = QString::fromUtf8(info->device_name);
        // A monitor source records what the speakers play, and ALSA's "null" device makes silence as
        // fast as it is read: neither is a microphone.
        if (name.endsWith(".monitor") || name == "null")
            continue;
        // Only the first line of a multi-line description is shown.
        const QString description = QString::fromUtf8(info->device_description).section('\n', 0, 0).trimmed();
        // The ID is the format plus the source name, for example "pulse:" followed by the Pulse
        // source name.
        mics.append({QString(format) + ":" + name,
                     description.isEmpty() ? name : description,
                     {CaptureMediaType::Sound},
                     format,
                     name,
                     {}});
    }
    avdevice_free_list_devices(&list);
    return mics;
}
} // namespace

QString mediaTypeName(CaptureMediaType type) {
    switch (type) {
    case CaptureMediaType::Muxed:
        return kQTMediaTypeMuxed;
    case CaptureMediaType::Video:
        return kQTMediaTypeVideo;
    case CaptureMediaType::Sound:
        return kQTMediaTypeSound;
    }
    // Not reached for the three declared values; it covers any other value cast into the enum.
    return {};
}

bool SystemCaptureDevices::testDevicesEnabled() {
    // Only the exact value "1" enables the test devices.
    return qEnvironmentVariable("KIVO_TEST_DEVICES") == "1";
}

CaptureDevice SystemCaptureDevices::testPatternCamera() {
    // "realtime" paces the generated pictures like a camera's.
    return {"lavfi:testsrc2",
            "Test Pattern Camera",
            {CaptureMediaType::Video},
            "lavfi",
            "testsrc2=size=1280x720:rate=30,format=yuv420p,realtime",
            {}};
}

CaptureDevice SystemCaptureDevices::testToneMicrophone() {
    return {"lavfi:sine",
            "Test Tone Microphone",
            {CaptureMediaType::Sound},
            "lavfi",
            "sine=frequency=440:sample_rate=48000:samples_per_frame=1024,arealtime",
            {}};
}

QList<CaptureDevice> SystemCaptureDevices::inputDevicesWithMediaType(CaptureMediaType type) const {
    // Devices must be registered before av_find_input_format can find "pulse", "alsa" or "lavfi".
    // Muxed devices always give an empty list.
    avdevice_register_all();
    QList<CaptureDevice> devices;
    switch (type) {
    case CaptureMediaType::Muxed:
        break; // no camcorder kind of device on this system
    // Test devices come first: whoever switches them on wants them chosen.
    case CaptureMediaType::Video:
        if (testDevicesEnabled())
            devices.append(testPatternCamera());
        devices += videoForLinuxCameras();
        break;
    case CaptureMediaType::Sound:
        if (testDevicesEnabled())
            devices.append(testToneMicrophone());
        devices += soundSources("pulse");
        // ALSA is asked only when Pulse added nothing. The bound is 1 when the test tone is
        // already listed: with test devices on and no Pulse sources, the size is 1, which is ≤ 1,
        // so ALSA is tried.
        if (devices.size() <= (testDevicesEnabled() ? 1 : 0))
            devices += soundSources("alsa");
        break;
    }
    return devices;
}

bool SystemCaptureDevices::probe(const CaptureDevice& device, QString* error) const {
    // V4L2 devices are checked by opening and closing the node. For other formats, only the FFmpeg
    // input is checked, not whether the device answers.
    if (device.inputFormat == "v4l2") {
        const int fd = ::open(QFile::encodeName(device.url).constData(), O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            if (error)
                *error =
                    QStringLiteral("%1: %2").arg(device.url, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        ::close(fd);
        return true;
    }
    avdevice_register_all();
    if (!av_find_input_format(device.inputFormat.toUtf8().constData())) {
        if (error)
            *error = QStringLiteral("no %1 input in this FFmpeg").arg(device.inputFormat);
        return false;
    }
    return true;
}
