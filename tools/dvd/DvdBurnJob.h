#pragma once
// One disc: the lead-in, the customer's movie and the lead-out encoded for DVD (the stock clips
// once per video standard and shape, then reused), authored as one title of three chapters, and
// burned with growisofs to the configured burner or, without one, written as a DVD-Video image.
#include "tools/dvd/DvdAuthoring.h"

#include <QString>
#include <QStringList>
#include <functional>

class Defaults;

// Preference keys only the burner reads.
inline constexpr const char* sPrefDvdVideoStandard = "prefDvdVideoStandard"; // "NTSC" or "PAL"
inline constexpr const char* sPrefDvdBurnerDevice = "prefDvdBurnerDevice";   // e.g. /dev/sr0; "" = image
inline constexpr const char* sPrefDvdImageFolder = "prefDvdImageFolder";     // where images go

struct BurnerSettings {
    DvdAuthoring::Standard standard = DvdAuthoring::Standard::Ntsc;
    QString device;      // the burner; empty: write an image
    QString imageFolder; // the images' folder
    QString workFolder;  // the job's files, the encoded stock clips, the lock and the logs
    QString ffmpeg = "ffmpeg";
    QString ffprobe = "ffprobe";
    QString dvdauthor = "dvdauthor";
    QString genisoimage = "genisoimage";
    QString growisofs = "growisofs";

    // From the preferences store; the work folder is $XDG_CACHE_HOME/Kivo-Video/DVD Burner.
    static BurnerSettings fromDefaults(Defaults& defaults);
};

class DvdBurnJob {
public:
    using Log = std::function<void(const QString&)>;
    DvdBurnJob(BurnerSettings settings, Log log);

    // title and the three movies in play order. Answers the image's path or the device on success;
    // "" after logging the failure. Nothing is left under the image's name when it fails; when the
    // burner fails, the disc is kept as an image in the image folder.
    QString run(const QString& title, const QStringList& movies);
    // After a failed run: what went wrong, in the operator's words ("" where only the log tells).
    QString problem() const { return m_problem; }

private:
    enum class ToolRun { Succeeded, NotStarted, Failed };
    // output, when given, gets what the tool printed.
    ToolRun runTool(const QString& program, const QStringList& arguments, const QStringList& environment = {},
                    QString* output = nullptr);
    // Burns the authored disc; answers "" or what went wrong, for the operator.
    QString burn(const QString& label, const QString& dvdFolder);
    // The authored disc as an image in the image folder; answers its path, or "".
    QString writeImage(const QString& label, const QString& jobFolder, const QString& dvdFolder);
    DvdAuthoring::MovieShape probe(const QString& movie);
    // The stock clip encoded for this standard and shape, from the cache when it is there.
    QString encodedStockClip(const QString& clip, bool wide);
    bool encode(const QString& movie, const DvdAuthoring::MovieShape& shape, bool wide,
                const QString& output);

    BurnerSettings m_settings;
    Log m_log;
    QString m_problem;
};
