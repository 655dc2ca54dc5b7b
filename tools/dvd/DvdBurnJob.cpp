/*
 * Turns three movies — lead-in, main movie, lead-out — into one DVD by running ffprobe, ffmpeg,
 * dvdauthor, growisofs and genisoimage. The main movie's shape decides wide or standard for all
 * three. Stock clips are encoded into a cache that outlives jobs, while the main movie goes into a
 * job folder rebuilt each run. After dvdauthor, the disc is burned when a device is set.
 * Otherwise, or when burning fails, it is kept as an ISO image. run gives the device, the image
 * path or an empty string, and after a failed burn m_problem holds the operator's message.
 */
#include "tools/dvd/DvdBurnJob.h"

#include "platform/Defaults.h"
#include "storage/FolderPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace DvdAuthoring;

BurnerSettings BurnerSettings::fromDefaults(Defaults& defaults) {
    BurnerSettings settings;
    settings.standard = standardFromText(defaults.stringForKey(sPrefDvdVideoStandard));
    settings.device = defaults.stringForKey(sPrefDvdBurnerDevice).trimmed();
    // "~" is expanded; an empty preference falls back to a folder in the home directory. An empty
    // device means images only.
    settings.imageFolder = expandTildeInPath(defaults.stringForKey(sPrefDvdImageFolder).trimmed());
    if (settings.imageFolder.isEmpty())
        settings.imageFolder = QDir::homePath() + "/Kivo Event/DVD Images";
    // The work folder holds both the stock-clip cache and the job folder.
    settings.workFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Kivo-Video/DVD Burner";
    return settings;
}

DvdBurnJob::DvdBurnJob(BurnerSettings settings, Log log)
    : m_settings(std::move(settings)), m_log(std::move(log)) {}

DvdBurnJob::ToolRun DvdBurnJob::runTool(const QString& program, const QStringList& arguments,
                                        const QStringList& environment, QString* output) {
    m_log(QStringLiteral("$ %1 %2").arg(program, arguments.join(' ')));
    QProcess process;
    // Entries are "NAME=value", split at the first '=' so values may contain '='. They are added
    // on top of the system environment.
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process.setProcessEnvironment(env);
    }
    // Merged channels put the tools' error output into the same text that burnFailureText reads.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        m_log(QStringLiteral("%1 could not be started: %2").arg(program, process.errorString()));
        return ToolRun::NotStarted;
    }
    // Closing stdin gives any tool that reads input an immediate end of file.
    process.closeWriteChannel();
    auto take = [&] {
        const QString text = QString::fromUtf8(process.readAll()).trimmed();
        if (text.isEmpty())
            return;
        m_log(text);
        if (output)
            *output += text + '\n';
    };
    // Polls once a second and logs output as it arrives. There is no overall time limit, so a long
    // encode or burn is never cut off.
    while (!process.waitForFinished(1000) && process.state() == QProcess::Running)
        take();
    take();
    // A crash or a non-zero exit both count as Failed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_log(QStringLiteral("%1 failed (exit status %2)").arg(program).arg(process.exitCode()));
        return ToolRun::Failed;
    }
    return ToolRun::Succeeded;
}

MovieShape DvdBurnJob::probe(const QString& movie) {
    QProcess process;
    // Waits up to a minute; if ffprobe fails or is too slow, the output does not parse and the
    // invalid shape is later refused by encode.
    process.start(m_settings.ffprobe,
                  {"-v", "error", "-show_entries", "stream=codec_type,width,height,sample_aspect_ratio",
                   "-of", "json", movie});
    process.waitForFinished(60000);
    return shapeFromProbeJson(process.readAllStandardOutput());
}

bool DvdBurnJob::encode(const QString& movie, const MovieShape& shape, bool wide, const QString& output) {
    if (!shape.valid()) {
        m_log(QStringLiteral("%1 holds no picture ffprobe can read").arg(movie));
        return false;
    }
    // Encoding into a ".part.mpg" file means the final name exists only for a finished file, which
    // the cache check in encodedStockClip relies on.
    const QString partial = output + ".part.mpg";
    if (runTool(m_settings.ffmpeg, encodeArguments(movie, shape, m_settings.standard, wide, partial)) !=
        ToolRun::Succeeded) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename does not overwrite, so an old file is removed first.
    QFile::remove(output);
    return QFile::rename(partial, output);
}

QString DvdBurnJob::encodedStockClip(const QString& clip, bool wide) {
    const QFileInfo info(clip);
    // The cache key changes when the clip is replaced or edited.
    const QByteArray key = QCryptographicHash::hash(QStringLiteral("%1|%2|%3")
                                                        .arg(info.absoluteFilePath())
                                                        .arg(info.size())
                                                        .arg(info.lastModified().toMSecsSinceEpoch())
                                                        .toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    const QString cached = QStringLiteral("%1/stock/%2-%3-%4.mpg")
                               .arg(m_settings.workFolder, QString::fromLatin1(key),
                                    standardName(m_settings.standard), wide ? "wide" : "standard");
    // A missing file has size 0, as does an empty one, so both are re-encoded.
    if (QFileInfo(cached).size() > 0) {
        m_log(QStringLiteral("Reusing %1 for %2").arg(cached, clip));
        return cached;
    }
    QDir().mkpath(QFileInfo(cached).path());
    // An empty string tells run that the clip could not be encoded.
    return encode(clip, probe(clip), wide, cached) ? cached : QString();
}

QString DvdBurnJob::run(const QString& title, const QStringList& movies) {
    // Exactly three movies are needed, in the order lead-in, movie, lead-out.
    if (movies.size() != 3) {
        m_log("A disc needs a lead-in, a movie and a lead-out");
        return {};
    }
    const QString label = volumeLabel(title);
    m_log(QStringLiteral("Disc \"%1\" (volume %2), %3: %4")
              .arg(title, label, standardName(m_settings.standard).toUpper(), movies.join(", ")));
    // All cells of the title must share one format, so the main movie's aspect decides for the
    // stock clips too.
    const MovieShape shape = probe(movies[1]);
    const bool wide = shape.isWide();

    const QString jobFolder = m_settings.workFolder + "/job";
    // Clears anything left by an earlier run before starting.
    QDir(jobFolder).removeRecursively();
    if (!QDir().mkpath(jobFolder)) {
        m_log("Cannot make " + jobFolder);
        return {};
    }
    const QString leadIn = encodedStockClip(movies[0], wide);
    const QString movie = jobFolder + "/movie.mpg";
    // The lead-out is encoded only when the lead-in succeeded.
    const QString leadOut = leadIn.isEmpty() ? QString() : encodedStockClip(movies[2], wide);
    if (leadIn.isEmpty() || leadOut.isEmpty() || !encode(movies[1], shape, wide, movie))
        return {};

    const QString dvdFolder = jobFolder + "/DVD";
    QFile project(jobFolder + "/dvdauthor.xml");
    if (!project.open(QIODevice::WriteOnly) ||
        project.write(authorXml({leadIn, movie, leadOut}, m_settings.standard, wide, dvdFolder).toUtf8()) < 0)
        return {};
    project.close();
    // dvdauthor reads the video standard from this variable as "PAL" or "NTSC".
    const QString videoFormat = "VIDEO_FORMAT=" + standardName(m_settings.standard).toUpper();
    if (runTool(m_settings.dvdauthor, {"-x", project.fileName()}, {videoFormat}) != ToolRun::Succeeded)
        return {};

    // On a successful burn the job folder is removed and the device is returned.
    if (!m_settings.device.isEmpty()) {
        const QString problem = burn(label, dvdFolder);
        if (problem.isEmpty()) {
            QDir(jobFolder).removeRecursively();
            return m_settings.device;
        }
        // Only a failed burn sets m_problem; image-only runs leave it as it was.
        m_problem = problem;
        // Nothing is lost: the authored disc waits as an image, to be burned once the drive is fixed.
        const QString image = writeImage(label, jobFolder, dvdFolder);
        if (!image.isEmpty())
            m_problem += ". The disc was kept as the image " + image;
        m_log(m_problem);
        return {};
    }
    // With no device set, the result is the image path, or empty when writing the image failed.
    return writeImage(label, jobFolder, dvdFolder);
}

QString DvdBurnJob::burn(const QString& label, const QString& dvdFolder) {
    const QString device = m_settings.device;
    // Checking the device path first gives the "no burner" text without running growisofs.
    if (!QFileInfo::exists(device))
        return noBurnerText(device);
    QString output;
    // -Z writes the disc's first session, -dvd-video lays out the files for players and -V sets
    // the label. MKISOFS tells growisofs to use genisoimage.
    switch (runTool(m_settings.growisofs, {"-dvd-compat", "-Z", device, "-dvd-video", "-V", label, dvdFolder},
                    {"MKISOFS=" + m_settings.genisoimage}, &output)) {
    case ToolRun::Succeeded:
        return {};
    case ToolRun::NotStarted:
        return QStringLiteral("%1 cannot be started: install the Debian package growisofs")
            .arg(m_settings.growisofs);
    case ToolRun::Failed:
        break;
    }
    // Only the Failed case reaches here; the output is translated into operator text.
    return burnFailureText(output, device);
}

QString DvdBurnJob::writeImage(const QString& label, const QString& jobFolder, const QString& dvdFolder) {
    // The burner runs as its own process, on the program's preferences.
    if (!createDirectoryIfMissing(Defaults::standardUserDefaults(), m_settings.imageFolder)) {
        m_log("Cannot make the image folder " + m_settings.imageFolder);
        return {};
    }
    // The ISO is built inside the job folder and moved into the image folder only once complete.
    const QString partial = jobFolder + "/disc.iso";
    if (runTool(m_settings.genisoimage, {"-quiet", "-dvd-video", "-V", label, "-o", partial, dvdFolder}) !=
        ToolRun::Succeeded)
        return {};
    // The image appears under its name only when it is whole.
    const QString image = createSafeFilePathFromBase(m_settings.imageFolder + "/" + label + ".iso");
    // When the rename fails, the image is copied to "<image>.part" and then renamed. The name
    // without ".part" thus appears only for a whole file, and a partial copy is deleted.
    if (!QFile::rename(partial, image) &&
        !(QFile::copy(partial, image + ".part") && QFile::rename(image + ".part", image))) {
        QFile::remove(image + ".part");
        m_log("Cannot write " + image);
        return {};
    }
    // The job folder is removed only after the image sits in its final place.
    QDir(jobFolder).removeRecursively();
    return image;
}
