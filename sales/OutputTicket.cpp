/*
 * Builds the output ticket that requests one join, and names the files a join produces.
 * mergeInputsFor picks the four paths of a merge, either from the preferences or from the fixed
 * fallbacks. ticketFor wraps them as file URLs in the ticket's asset array, in the order lead-in,
 * feature, lead-out. The remaining helpers derive the names of the resized-clip, padded and
 * transport-stream files that a join writes beside its inputs.
 */
#include "sales/OutputTicket.h"

#include "platform/Defaults.h"
#include "platform/PrefKeys.h"
#include "sales/MovieNames.h"
#include "storage/FolderPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>

namespace OutputTicket {

QString kivoAVRedirectedPath() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/ConvertedMovies";
}

QString finishedMovieFolder() {
    return QDir::tempPath() + "/";
}

// Example: the template "Movie.mov" with ID "123" has no "[id]", so "_[id]" is inserted before the
// last dot at index 5, giving "Movie_[id].mov" and then "Movie_123.mov". A template without a dot
// gets it at the end. A path with no base ID gets the fixed name.
QString finalMovieFileName(const QString& moviePath, const QString& nameTemplate) {
    const QString id = MovieNames::getBaseIdFromFileName(moviePath);
    if (id.isEmpty())
        return kNameWithoutId;
    QString name = nameTemplate.isEmpty() ? QString(kDefaultNameTemplate) : nameTemplate;
    if (!name.contains("[id]")) {
        const int dot = name.lastIndexOf('.');
        name.insert(dot < 0 ? name.size() : dot, "_[id]");
    }
    name.replace("%@", id); // the older templates' placeholder
    return name.replace("[id]", id);
}

QString localPath(const QVariant& urlOrPath) {
    const QString text =
        urlOrPath.typeId() == QMetaType::QUrl ? urlOrPath.toUrl().toString() : urlOrPath.toString();
    const QUrl url(text);
    return url.isLocalFile() ? url.toLocalFile() : text;
}

MergeInputs mergeInputsFor(const QString& moviePath, const Defaults& defaults) {
    const QString folder = expandTildeInPath(defaults.stringForKey(sPrefMasterDvdFolderFolder));
    const QString begin = defaults.stringForKey(sPrefBeginningChapterName);
    const QString end = defaults.stringForKey(sPrefEndingChapterName);
    // If any one of these four values is empty, the movie path included, all four paths come from
    // the fixed values instead of the preferences.
    if (moviePath.isEmpty() || folder.isEmpty() || begin.isEmpty() || end.isEmpty())
        return {localPath(QString(kFixedLeadIn)), localPath(QString(kFixedLeadOut)),
                localPath(QString(kFixedFeature)), localPath(QString(kFixedOutput))};
    return {folder + "/" + begin, folder + "/" + end, moviePath,
            finishedMovieFolder() +
                finalMovieFileName(moviePath, defaults.stringForKey(sPrefFinalMovieFileNameFormatString))};
}

QVariantMap ticketFor(const MergeInputs& inputs) {
    // Only the feature asks to be recreated and gets a temporary folder. The stock clips carry
    // just their URL, so a job reads their recreate flag as false and puts their resized copies in
    // their own folder.
    const QVariantMap leadIn{{kAssetURL, QUrl::fromLocalFile(inputs.leadIn)}};
    const QVariantMap feature{{kAssetURL, QUrl::fromLocalFile(inputs.feature)},
                              {kAssetDoRecreate, 1},
                              {kTempPath, kivoAVRedirectedPath()}};
    const QVariantMap leadOut{{kAssetURL, QUrl::fromLocalFile(inputs.leadOut)}};
    // OutputTicketJob reads the assets by position, so this order is part of the ticket.
    return {{kAssetsArray, QVariantList{leadIn, feature, leadOut}},
            {kOutputURL, QUrl::fromLocalFile(inputs.output)}};
}

QString formatSuffix(const JoinFormat& format, const QString& extension) {
    const QString sound = format.sampleRate > 0
                              ? QStringLiteral("%1Hz-%2ch").arg(format.sampleRate).arg(format.channels)
                              : QStringLiteral("nosound");
    // %.0f rounds each dimension: 1920x1080 with 48000 Hz stereo and "mov" gives
    // "1920x1080.48000Hz-2ch.mov".
    return QString::asprintf("%.0fx%.0f.", format.size.width(), format.size.height()) + sound + "." +
           extension;
}

QString resizedCopyPath(const QVariantMap& clipAsset, const JoinFormat& format, const QString& extension) {
    const QFileInfo clip(localPath(clipAsset.value(kAssetURL)));
    const QString temp = expandTildeInPath(clipAsset.value(kTempPath).toString());
    const QString folder = temp.isEmpty() ? clip.path() : temp;
    // For "/clips/chapter1.mov" with no temporary folder in its asset, this gives
    // "/clips/chapter1.1920x1080.48000Hz-2ch.mov".
    return folder + "/" + clip.completeBaseName() + "." + formatSuffix(format, extension);
}

QString paddedFilePath(const QString& input) {
    const QFileInfo info(input);
    // The leading dot hides the file: "/a/b.mov" gives "/a/.b.pad.mov".
    return info.path() + "/." + info.completeBaseName() + ".pad." + info.suffix();
}

QString transportStreamFilePath(const QString& input) {
    const QFileInfo info(input);
    return info.path() + "/." + info.completeBaseName() + ".ts";
}

double evenFrameWidth(double width) {
    const double whole = std::trunc(width);
    // 719 becomes 720. The width is truncated only for the test, so 719.5 gives 720 while 720.4
    // comes back as 720.4.
    return std::fmod(whole, 2) != 0 ? whole + 1 : width;
}

} // namespace OutputTicket
