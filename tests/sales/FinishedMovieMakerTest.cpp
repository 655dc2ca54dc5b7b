#include "sales/FinishedMovieMaker.h"
#include "platform/AlertPresenter.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "sales/OutputTicket.h"
#include "tests/media/MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

using kivotest::waitUntil;

namespace {

class FinishedMovieMakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldHome = qgetenv("HOME");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("HOME", root.path().toUtf8());
        qputenv("TMPDIR", tmp().toUtf8());
        QDir().mkpath(tmp());
        QDir().mkpath(stock());
        QDir().mkpath(day());
        const QString clip = mediatest::testMovie("stock-320x240.mov", 320, 240, 1.0);
        QFile::copy(clip, stock() + "/santaStart.mov");
        QFile::copy(clip, stock() + "/santaEnd.mov");
        defaults->setString(stock(), sPrefMasterDvdFolderFolder);
        defaults->setString("santaStart.mov", sPrefBeginningChapterName);
        defaults->setString("santaEnd.mov", sPrefEndingChapterName);

        distributed = std::make_unique<DistributedNotificationCenter>(bus.connection());
        distributed->addObserver(&observer, kKivoFlashDriveNotification, [this](const Notification& n) {
            handedOver << n.userInfo.value("sourceItem").toStringList();
        });
        maker = std::make_unique<FinishedMovieMaker>(
            Services{defaults.defaults.get(), &center, distributed.get(), &alerts, nullptr, nullptr});
    }
    void TearDown() override {
        maker.reset();
        qputenv("HOME", m_oldHome);
        m_oldTmp.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", m_oldTmp);
    }

    QString tmp() const { return root.path() + "/tmp"; }
    QString stock() const { return root.path() + "/stock"; }
    QString day() const { return root.path() + "/day"; }
    // A customer movie in the day folder.
    // A customer movie in the day folder; the pixel aspect ratio widens the picture it shows.
    QString movie(const QString& name, int width, int height, const QString& sar = "1/1") {
        const QString path = day() + "/" + name;
        const QString fixture = QStringLiteral("customer-%1x%2-%3.mov")
                                    .arg(width)
                                    .arg(height)
                                    .arg(QString(sar).replace('/', '-'));
        QFile::copy(mediatest::testMovie(fixture, width, height, 2.0, 30, true, {"-vf", "setsar=" + sar}),
                    path);
        return path;
    }
    // Hidden files (the padded and transport-stream parts) left anywhere under the root.
    QStringList leftovers() const {
        QStringList found;
        for (QDirIterator it(root.path(), {".*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next();
        return found;
    }

    QTemporaryDir root;
    kivotest::TempDefaults defaults;
    kivotest::PrivateBus bus;
    NotificationCenter center;
    std::unique_ptr<DistributedNotificationCenter> distributed;
    ScriptedAlertPresenter alerts;
    QObject observer;
    QList<QStringList> handedOver;
    std::unique_ptr<FinishedMovieMaker> maker;

private:
    QByteArray m_oldHome, m_oldTmp;
};

TEST_F(FinishedMovieMakerTest, JoinsResizedStockClipsAroundTheMovieAndReusesThem) {
    QSignalSpy ended(maker.get(), &FinishedMovieMaker::joinEnded);
    // Two purchases at once, each needing its own resize; the odd width 142 x 3/2 = 213 is joined at 214.
    maker->preProcessToBurnUsbFlash({movie("12345_0930.mov", 142, 120, "3/2")}, {"/photos/a.jpg"});
    maker->preProcessToBurnUsbFlash({movie("555_1000.mov", 160, 120)});
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }, 120000));
    EXPECT_TRUE(ended[0][0].toBool() && ended[1][0].toBool());

    const QString first = tmp() + "/DA-Zad-Ededi_12345.mov";
    ASSERT_TRUE(waitUntil([&] { return handedOver.size() == 2; }));
    EXPECT_EQ(handedOver[0], (QStringList{first, "/photos/a.jpg"}));
    EXPECT_EQ(handedOver[1], QStringList{tmp() + "/DA-Zad-Ededi_555.mov"});
    EXPECT_NEAR(kivotest::durationOf(first), 4.0, 0.3);
    // One sound rate throughout: the clips were made at the movie's.
    EXPECT_EQ(mediatest::stream(mediatest::probe(stock() + "/santaStart.214x120.mov"), "audio")
                  .value("sample_rate"),
              mediatest::stream(mediatest::probe(first), "audio").value("sample_rate"));
    EXPECT_TRUE(QFileInfo::exists(day() + "/12345_0930.mov"));
    for (const char* size : {"214x120", "160x120"})
        for (const char* clip : {"santaStart", "santaEnd"}) {
            const QString copy = QStringLiteral("%1/%2.%3.mov").arg(stock(), clip, size);
            EXPECT_EQ(mediatest::stream(mediatest::probe(copy), "video").value("width").toInt(),
                      QString(size).section('x', 0, 0).toInt());
        }
    EXPECT_EQ(leftovers(), QStringList());

    // The same size again: both resized clips are reused as they are.
    const QDateTime made = QFileInfo(stock() + "/santaStart.214x120.mov").lastModified();
    maker->preProcessToBurnUsbFlash({movie("67890_1100.mov", 142, 120, "3/2")});
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 3; }, 60000));
    EXPECT_TRUE(ended[2][0].toBool());
    EXPECT_EQ(QFileInfo(stock() + "/santaStart.214x120.mov").lastModified(), made);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(FinishedMovieMakerTest, MissingLeadOutHandsTheMovieOverAtOnce) {
    QFile::remove(stock() + "/santaEnd.mov");
    QSignalSpy started(maker.get(), &FinishedMovieMaker::joinStarted);
    const QString path = movie("12345_0930.mov", 160, 120);
    EXPECT_TRUE(maker->preProcessToBurnUsbFlash({path}, {"/photos/a.jpg"}));
    ASSERT_TRUE(waitUntil([&] { return !handedOver.isEmpty(); }));
    EXPECT_EQ(handedOver[0], (QStringList{"/photos/a.jpg", path}));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(maker->preProcessToBurnUsbFlash({}));
}

TEST_F(FinishedMovieMakerTest, AFailedStepEndsTheJobWithAnAlertAndHandsNothingOver) {
    QFile tool(root.path() + "/failing-ffmpeg");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\nexit 1\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile broken(stock() + "/broken.mov");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a movie");
    broken.close();

    const struct {
        const char* leadIn;
        bool failingTool;
        const char* step;
    } cases[] = {{"santaStart.mov", true, "rewrapping the lead-in"},
                 {"broken.mov", false, "resizing the stock clip"}};
    for (const auto& c : cases) {
        alerts.shown.clear();
        QSignalSpy ended(maker.get(), &FinishedMovieMaker::joinEnded);
        const QString path = movie("12345_0930.mov", 160, 120);
        OutputTicket::MergeInputs inputs{stock() + "/" + c.leadIn, stock() + "/santaEnd.mov", path,
                                         tmp() + "/out.mov"};
        QVariantMap ticket = OutputTicket::ticketFor(inputs);
        QVariantList assets = ticket.value(OutputTicket::kAssetsArray).toList();
        QVariantMap feature = assets[1].toMap();
        if (c.failingTool)
            feature.insert(OutputTicket::kFfmpegLaunchPath, tool.fileName());
        assets[1] = feature;
        ticket.insert(OutputTicket::kAssetsArray, assets);

        maker->ffmpegAVOutputTicket(ticket);
        ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }, 60000)) << c.step;
        EXPECT_FALSE(ended[0][0].toBool());
        // The re-encoder may have shown an alert of its own first.
        const auto named = [&] {
            return std::any_of(alerts.shown.begin(), alerts.shown.end(), [&](const Alert& a) {
                return a.informativeText.contains(c.step) && a.informativeText.contains(".log");
            });
        };
        EXPECT_TRUE(waitUntil(named)) << c.step;
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(QFileInfo::exists(tmp() + "/out.mov"));
        EXPECT_EQ(leftovers(), QStringList());
    }
    EXPECT_TRUE(handedOver.isEmpty());
}

} // namespace
