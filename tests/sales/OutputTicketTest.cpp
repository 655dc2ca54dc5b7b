/*
 * Table-driven checks of pure helpers: how OutputTicket names the final movie from a template and
 * the movie's ID, the paths of resized, padded and transport-stream copies, the merge inputs taken
 * from preferences and the ticket built from them, and the argument lists FfmpegSteps passes to
 * ffmpeg together with how it picks the executable.
 */
#include "sales/OutputTicket.h"
#include "platform/PrefKeys.h"
#include "sales/FfmpegSteps.h"
#include "tests/support/TestSupport.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace OutputTicket;

// The ID is the base name up to the first underscore ("12345_0930" gives "12345", "ABC" has none
// and stays whole). An empty template uses the default prefix. Every "[id]" is replaced and then
// nothing is appended. "%@" is replaced, but "_12345" is still appended, giving
// "Old_12345_12345.mov". With no movie, or an empty ID as in "_0930", the fallback name is used
// and the template is ignored.
TEST(OutputTicket, FinalNameFollowsTheTemplateRules) {
    const struct {
        const char* movie;
        const char* nameTemplate;
        const char* expected;
    } cases[] = {
        {"/day/12345_0930.mov", "", "DA-Zad-Ededi_12345.mov"},
        {"/day/12345_0930.mov", "Party.mov", "Party_12345.mov"},
        {"/day/12345_0930.mov", "Party_[id]_video.mov", "Party_12345_video.mov"},
        {"/day/12345_0930.mov", "[id]-a-[id].mp4", "12345-a-12345.mp4"},
        {"/day/12345_0930.mov", "Old_%@.mov", "Old_12345_12345.mov"},
        {"/day/12345_0930.mov", "NoExtension", "NoExtension_12345"},
        {"/day/ABC.mov", "", "DA-Zad-Ededi_ABC.mov"},
        {"", "Party.mov", "Da-Zad-Ededi.mov"},
        {"/day/_0930.mov", "", "Da-Zad-Ededi.mov"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finalMovieFileName(c.movie, c.nameTemplate), c.expected)
            << c.movie << " " << c.nameTemplate;
}

// A resized copy is named base.WxH.RateHz-Nch.ext beside the asset, or in kTempPath when that is
// given, and "nosound" replaces the audio part when no audio format is passed. Padded files get a
// leading dot and ".pad", and a transport stream adds a dot and the .ts extension, so an already
// hidden name ends up with two dots.
TEST(OutputTicket, DerivedFileNames) {
    const QVariantMap leadIn{{kAssetURL, QUrl::fromLocalFile("/stock/santaStart.mov")}};
    EXPECT_EQ(resizedCopyPath(leadIn, {{854, 480}, 48000, 2}, "mov"),
              "/stock/santaStart.854x480.48000Hz-2ch.mov");
    const QVariantMap redirected{{kAssetURL, QUrl::fromLocalFile("/stock/santaEnd.mov")},
                                 {kTempPath, "/elsewhere"}};
    EXPECT_EQ(resizedCopyPath(redirected, {{1280, 720}, 22050, 1}, "mp4"),
              "/elsewhere/santaEnd.1280x720.22050Hz-1ch.mp4");
    EXPECT_EQ(resizedCopyPath(leadIn, {{640, 480}}, "mov"), "/stock/santaStart.640x480.nosound.mov");
    EXPECT_EQ(paddedFilePath("/day/12345_0930.mov"), "/day/.12345_0930.pad.mov");
    EXPECT_EQ(transportStreamFilePath("/day/.12345_0930.pad.mov"), "/day/..12345_0930.pad.ts");
    EXPECT_EQ(transportStreamFilePath("/stock/santaStart.1280x720.mov"), "/stock/.santaStart.1280x720.ts");

    // Widths are raised to an even whole number: 853 and 853.6 both become 854, and even widths
    // stay as they are.
    for (auto [in, out] : {std::pair{853.0, 854.0}, {853.6, 854.0}, {854.0, 854.0}, {1280.0, 1280.0}})
        EXPECT_EQ(evenFrameWidth(in), out) << in;
}

// Until the folder and both chapter names are all set, the built-in paths are used, as the first
// two checks show. With all three set, lead-in and lead-out join the folder with their names, and
// the output goes to the temp folder under the final movie name. The ticket lists three assets
// with the feature in the middle, redirected to the ConvertedMovies folder.
TEST(OutputTicket, MergeInputsComeFromThePreferencesOnlyWhenAllAreSet) {
    kivotest::TempDefaults defaults;
    const QString movie = "/day/12345_0930.mov";
    EXPECT_EQ(mergeInputsFor(movie, *defaults).leadIn, "/Users/Shared/MasterDvdContentFolder/chapter1.mov");
    EXPECT_EQ(mergeInputsFor(movie, *defaults).output, "/tmp/MergeMovie.mov");

    defaults->setString("/stock", sPrefMasterDvdFolderFolder);
    defaults->setString("santaStart.mov", sPrefBeginningChapterName);
    defaults->setString("santaEnd.mov", sPrefEndingChapterName);
    const MergeInputs inputs = mergeInputsFor(movie, *defaults);
    EXPECT_EQ(inputs.leadIn, "/stock/santaStart.mov");
    EXPECT_EQ(inputs.leadOut, "/stock/santaEnd.mov");
    EXPECT_EQ(inputs.feature, movie);
    EXPECT_EQ(inputs.output, QDir::tempPath() + "/DA-Zad-Ededi_12345.mov");

    const QVariantList assets = ticketFor(inputs).value(kAssetsArray).toList();
    ASSERT_EQ(assets.size(), 3);
    EXPECT_EQ(localPath(assets[1].toMap().value(kAssetURL)), movie);
    EXPECT_EQ(assets[1].toMap().value(kTempPath).toString(), kivoAVRedirectedPath());
    EXPECT_TRUE(kivoAVRedirectedPath().endsWith("/ConvertedMovies"));
}

// Concatenation joins the three streams in one concat: input and copies the codecs. Padding copies
// from 00:00:00 for up to 200000 seconds. A tool path that is not executable is logged and
// replaced by the ffmpeg found on PATH, while an executable path is returned as given.
TEST(FfmpegSteps, CommandLinesAndToolChoice) {
    EXPECT_EQ(
        FfmpegSteps::concatArguments("a.ts", "b.ts", "c.ts", "/tmp/o.mov"),
        (QStringList{"-i", "concat:a.ts|b.ts|c.ts", "-c", "copy", "-bsf:a", "aac_adtstoasc", "/tmp/o.mov"}));
    EXPECT_EQ(FfmpegSteps::padArguments("in.mov", ".in.pad.mov"),
              (QStringList{"-i", "in.mov", "-ss", "00:00:00", "-c", "copy", "-t", "200000", ".in.pad.mov"}));
    EXPECT_EQ(
        FfmpegSteps::transportStreamArguments("in.mov", ".in.ts"),
        (QStringList{"-i", "in.mov", "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "mpegts", ".in.ts"}));

    kivotest::LogCapture log;
    EXPECT_EQ(FfmpegSteps::resolveTool("/nowhere/ffmpeg"), QStandardPaths::findExecutable("ffmpeg"));
    EXPECT_TRUE(log.contains("/nowhere/ffmpeg is not an executable"));
    EXPECT_EQ(FfmpegSteps::resolveTool("/bin/true"), "/bin/true");
}
