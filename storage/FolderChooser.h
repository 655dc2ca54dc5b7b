#pragma once
// Choosing a root folder (a folder chooser attached as a sheet to a station window) and checking
// all of a station's roots at window set-up. The chooser ends with kSheetCancelled or kSheetDone.
#include "platform/SheetEndCodes.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

class AlertPresenter;
class Defaults;
class QWidget;

// Keys the chooser adds to the folder-choice parameters.
inline constexpr const char* panelDelegateKey = "panelDelegateKey"; // QObject*: folderChooserDidEnd(int)
inline constexpr const char* panelMessageKey = "panelMessageKey";
inline constexpr const char* panelPromptKey = "panelPromptKey";
inline constexpr const char* panelSenderKey = "panelSenderKey"; // QWidget* whose window gets the sheet

// The chooser texts of the stations.
inline constexpr const char* kChooseOriginalVideosMessage = "Please Select the MASTER ORIGINAL Videos Folder";
inline constexpr const char* kChooseToBeBurnedMessageSales =
    "Please Select the New Movies To Be Processed Folder";
inline constexpr const char* kChooseToBeBurnedMessageOutput =
    "Please Select the New Movies To Process Folder";
inline constexpr const char* kChooseFinishedDvdMessage = "Please Select the FINISHED DVD Folder";
inline constexpr const char* kChooseFolderPrompt = "Select";
// The alert when a root is not valid.
inline constexpr const char* kInvalidFoldersTitle = "Alert";
inline constexpr const char* kInvalidFoldersText = "Please Point To Valid Folders...";

// The folder-choice parameters of a root key: the key, key + "IsValid", key + "AliasData".
QVariantMap folderChoiceParameters(const QString& pathKey);
// The same with the chooser's message, prompt and the control it is attached to.
QVariantMap folderChooserParameters(const QString& pathKey, const QString& message, QWidget* sender,
                                    QObject* delegate = nullptr);

// What a confirmed choice stores: the path, the flag set, the alias data; with createDailyFolder
// (the sales station) also that root's folder for today.
void applyChosenFolder(Defaults& defaults, const QVariantMap& parameters, const QString& chosenPath,
                       bool createDailyFolder);

// Opens the chooser window-modally on the sender's window: folders only, one, new folders
// allowed, starting in the root's current folder. `done` receives the end code. The store (which
// must outlive the chooser) receives the choice.
void doNSOpenPanelWithParameters(Defaults& defaults, const QVariantMap& parameters, bool createDailyFolder,
                                 std::function<void(int)> done = {});

// Validates every root (each one, even after a failure); false after the "Please Point To Valid
// Folders..." alert when any is not valid.
bool validateFolderRoots(Defaults& defaults, const QList<QVariantMap>& roots, AlertPresenter& alerts);
