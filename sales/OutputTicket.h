#pragma once
// The output ticket: the dictionary that describes one join of a stock lead-in clip, a customer's
// movie and a stock lead-out clip into the finished video, and the names of the files the join
// derives from its inputs.
#include <QSizeF>
#include <QString>
#include <QVariantMap>

class Defaults;

namespace OutputTicket {

inline constexpr const char* kAssetsArray = "KivoAVAssetsArray";
inline constexpr const char* kOutputURL = "KivoAVOutputURL";
inline constexpr const char* kAssetURL = "KivoAV_AssetURL";
inline constexpr const char* kAssetDoRecreate = "KivoAV_AssetDoRecreate";
inline constexpr const char* kTempPath = "KivoAV_TempPath";
inline constexpr const char* kFfmpegLaunchPath = "KivoAV_ffmpegLaunchPath";
inline constexpr const char* kUseableTimeRange = "KivoAV_UseableTimeRange";

// Used when the preferences do not name the stock clips.
inline constexpr const char* kFixedLeadIn = "file:///Users/Shared/MasterDvdContentFolder/chapter1.mov";
inline constexpr const char* kFixedLeadOut = "file:///Users/Shared/MasterDvdContentFolder/chapter3.mov";
inline constexpr const char* kFixedFeature = "file:///Users/Shared/customer.mov";
inline constexpr const char* kFixedOutput = "file:///tmp/MergeMovie.mov";
inline constexpr const char* kDefaultNameTemplate = "DA-Zad-Ededi_[id].mov";
inline constexpr const char* kNameWithoutId = "Da-Zad-Ededi.mov";
inline constexpr const char* kDefaultFfmpegPath = "/usr/local/bin/ffmpeg";

// The desktop folder of the user's XDG folders plus "/ConvertedMovies".
QString kivoAVRedirectedPath();
// Where finished videos are written for the flash writer: the system's temporary folder ("/tmp"
// unless TMPDIR names another), with a trailing "/".
QString finishedMovieFolder();

// The finished video's file name for a movie: the template (the default when empty) with "_[id]"
// added before the extension when it has no "[id]", then "%@" and every "[id]" filled with the
// movie's base ID.
QString finalMovieFileName(const QString& moviePath, const QString& nameTemplate);

// A path or a file URL as a local path.
QString localPath(const QVariant& urlOrPath);

// The stock clips, the feature and the output a merge of moviePath uses: from the preferences when
// all three stock-clip keys are set, else the fixed values. Paths, not URLs.
struct MergeInputs {
    QString leadIn, leadOut, feature, output;
};
MergeInputs mergeInputsFor(const QString& moviePath, const Defaults& defaults);
// The ticket that a merge builds.
QVariantMap ticketFor(const MergeInputs& inputs);

// What a stream-copy join needs alike in its three parts, so what a resized stock clip is made to
// and kept by: the picture size and the sound's sample rate and channel count (0 for a movie
// without sound). Frame rates may differ: the join copies every part's timestamps.
struct JoinFormat {
    QSizeF size;
    int sampleRate = 0;
    int channels = 0;
};

// Derived names; extension is the main movie's file extension.
// "<W>x<H>.<rate>Hz-<n>ch.<extension>" ("<W>x<H>.nosound.<extension>" without sound).
QString formatSuffix(const JoinFormat& format, const QString& extension);
QString resizedCopyPath(const QVariantMap& clipAsset, const JoinFormat& format, const QString& extension);
QString paddedFilePath(const QString& input);
QString transportStreamFilePath(const QString& input);

// The frame width the join uses: odd widths are made even by adding one.
double evenFrameWidth(double width);

} // namespace OutputTicket
