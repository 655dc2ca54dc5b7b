/*
 * Tests for choosing a root folder and keeping it in the defaults. Each root preference key
 * travels with two companion keys, a validity flag and saved alias data, and
 * folderChoiceParameters bundles them. applyChosenFolder writes all three.
 * doNSOpenPanelWithParameters asks for a folder through a QFileDialog and reports the outcome to a
 * callback, and validateFolderRoots checks a list of roots and alerts when one fails. Every test
 * runs on private temporary defaults and a temporary directory.
 */
#include "storage/FolderChooser.h"
#include "platform/AlertPresenter.h"
#include "platform/PrefKeys.h"
#include "storage/FolderPaths.h"
#include "storage/MyAliasKit.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

// The alias data saved for the chosen path must resolve back to that same path. With the last
// argument true, the daily folder for today also exists under the new root afterwards.
TEST(FolderChooser, ChoiceStoresTheTripleAndTodaysFolder) {
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    QTemporaryDir dir;
    const QVariantMap params = folderChoiceParameters(sPrefToBeBurnedFolder);
    EXPECT_EQ(params.value(prefFolderNameIsValidKey).toString(), sPrefToBeBurnedFolderIsValid);
    EXPECT_EQ(params.value(prefFolderAliasDataKey).toString(), sPrefToBeBurnedFolderAliasData);
    applyChosenFolder(*defaults, params, dir.path(), true);
    EXPECT_EQ(defaults->stringForKey(sPrefToBeBurnedFolder), dir.path());
    EXPECT_TRUE(defaults->boolForKey(sPrefToBeBurnedFolderIsValid));
    QString resolved;
    EXPECT_TRUE(
        MyAliasKit::resolveAliasFromData(defaults->dataForKey(sPrefToBeBurnedFolderAliasData), &resolved));
    EXPECT_EQ(resolved, dir.path());
    EXPECT_TRUE(QFileInfo(getDailyFolderPathForToBeBurnedFolder(*defaults)).isDir());
}

TEST(FolderChooser, SheetOnTheSenderWindow) {
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Chosen"));
    defaults->setString(dir.path(), sPrefFinishedDvdFolder);
    QWidget window;
    window.show();
    int code = 0;
    // The dialog is found as a child of the sender window, opens at the folder already stored
    // under the key, and hands its result code to the lambda.
    doNSOpenPanelWithParameters(
        *defaults, folderChooserParameters(sPrefFinishedDvdFolder, kChooseFinishedDvdMessage, &window), false,
        [&](int c) { code = c; });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "Please Select the FINISHED DVD Folder");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Select");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    // Cancelling reports kSheetCancelled and writes no validity flag at all.
    dialog->reject();
    EXPECT_EQ(code, kSheetCancelled);
    EXPECT_FALSE(defaults->objectForKey(sPrefFinishedDvdFolderIsValid).isValid());

    doNSOpenPanelWithParameters(
        *defaults, folderChooserParameters(sPrefFinishedDvdFolder, kChooseFinishedDvdMessage, &window), false,
        [&](int c) { code = c; });
    QCoreApplication::processEvents();
    dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    // With a non-native dialog, setDirectory picks the folder that accepting then stores.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(dir.filePath("Chosen"));
    static_cast<QDialog*>(dialog)->accept();
    // Accepting stores the chosen folder's path and marks it valid.
    EXPECT_EQ(code, kSheetDone);
    EXPECT_EQ(QDir(defaults->stringForKey(sPrefFinishedDvdFolder)).canonicalPath(),
              QDir(dir.filePath("Chosen")).canonicalPath());
    EXPECT_TRUE(defaults->boolForKey(sPrefFinishedDvdFolderIsValid));
}

TEST(FolderChooser, InvalidRootAlertsAfterCheckingAll) {
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    QTemporaryDir dir;
    ScriptedAlertPresenter alerts;
    defaults->setString(dir.filePath("burn"), sPrefToBeBurnedFolder);
    // The originals root is unset: invalid; the to-be-burned root is still created.
    EXPECT_FALSE(validateFolderRoots(
        *defaults,
        {folderChoiceParameters(sPrefOriginalVideosFolder), folderChoiceParameters(sPrefToBeBurnedFolder)},
        alerts));
    // The failing originals root does not stop the check: the to-be-burned root after it is still
    // created.
    EXPECT_TRUE(QFileInfo(dir.filePath("burn")).isDir());
    // One alert covers the failed validation, and the second call, where every root is valid, adds
    // none.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Alert");
    EXPECT_EQ(alerts.shown[0].informativeText, "Please Point To Valid Folders...");
    EXPECT_TRUE(validateFolderRoots(*defaults, {folderChoiceParameters(sPrefToBeBurnedFolder)}, alerts));
    EXPECT_EQ(alerts.shown.size(), 1u);
}
