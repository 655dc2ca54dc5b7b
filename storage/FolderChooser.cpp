/*
 * Builds the parameter maps that name a root folder's three preference keys, runs a non-blocking
 * folder dialog that writes an accepted choice back to the store, and checks a list of roots with
 * at most one alert. doNSOpenPanelWithParameters reads its keys from a map made by
 * folderChooserParameters and hands an accepted folder to applyChosenFolder before notifying the
 * delegate and the callback.
 */
#include "storage/FolderChooser.h"

#include "platform/AlertPresenter.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/PrefKeys.h"
#include "storage/DelegateCall.h"
#include "storage/FolderPaths.h"
#include "storage/MyAliasKit.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

QVariantMap folderChoiceParameters(const QString& pathKey) {
    // For pathKey "x" the map holds "x", "xIsValid" and "xAliasData" under the three key names.
    return {{prefFolderNameKey, pathKey},
            {prefFolderNameIsValidKey, pathKey + "IsValid"},
            {prefFolderAliasDataKey, pathKey + "AliasData"}};
}

QVariantMap folderChooserParameters(const QString& pathKey, const QString& message, QWidget* sender,
                                    QObject* delegate) {
    QVariantMap params = folderChoiceParameters(pathKey);
    params.insert(panelMessageKey, message);
    params.insert(panelPromptKey, QString(kChooseFolderPrompt));
    params.insert(panelSenderKey, QVariant::fromValue<QObject*>(sender));
    params.insert(panelDelegateKey, QVariant::fromValue<QObject*>(delegate));
    return params;
}

void applyChosenFolder(Defaults& defaults, const QVariantMap& parameters, const QString& chosenPath,
                       bool createDailyFolder) {
    const QString pathKey = parameters.value(prefFolderNameKey).toString();
    const QString validKey = parameters.value(prefFolderNameIsValidKey).toString();
    const QString aliasKey = parameters.value(prefFolderAliasDataKey).toString();
    // Nothing is written unless every key and the path are present, so the store never gets a path
    // without its flag and alias.
    if (pathKey.isEmpty() || validKey.isEmpty() || aliasKey.isEmpty() || chosenPath.isEmpty()) {
        kivoLog("applyChosenFolder => incomplete folder parameters or no folder, nothing stored");
        return;
    }
    defaults.setString(chosenPath, pathKey);
    defaults.setBool(true, validKey);
    MyAliasKit::savePathForKey(defaults, chosenPath, aliasKey);
    if (createDailyFolder)
        createDirectoryIfMissing(defaults, getDailyFolderPathForKey(defaults, pathKey));
}

void doNSOpenPanelWithParameters(Defaults& defaults, const QVariantMap& parameters, bool createDailyFolder,
                                 std::function<void(int)> done) {
    KIVO_ENTRY();
    // A sender that is not a widget leaves the dialog parentless and application-modal; the
    // delegate sits in a QPointer so a receiver destroyed while the dialog is open is passed on as
    // null.
    auto* sender = qobject_cast<QWidget*>(parameters.value(panelSenderKey).value<QObject*>());
    QPointer<QObject> delegate = parameters.value(panelDelegateKey).value<QObject*>();
    auto* dialog = new QFileDialog(sender ? sender->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(sender ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, false); // new folders allowed
    dialog->setWindowTitle(parameters.value(panelMessageKey).toString());
    dialog->setLabelText(QFileDialog::Accept, parameters.value(panelPromptKey).toString());
    dialog->setDirectory(folderPathForKey(defaults, parameters.value(prefFolderNameKey).toString()));
    // The dialog is the connection's context, so the handler goes away with it; parameters are
    // copied in, but defaults is captured by reference and must still exist when the dialog
    // finishes.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [=, &defaults](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // An accept with no selected folder counts as a cancel.
        const bool accepted = result == QDialog::Accepted && !chosen.isEmpty();
        if (accepted)
            applyChosenFolder(defaults, parameters, chosen.first(), createDailyFolder);
        const int code = accepted ? kSheetDone : kSheetCancelled;
        // The delegate is told before done runs.
        callDelegate(delegate.data(), "folderChooserDidEnd", code);
        if (done)
            done(code);
    });
    // open() returns at once; the result arrives only through the finished handler.
    dialog->open();
}

bool validateFolderRoots(Defaults& defaults, const QList<QVariantMap>& roots, AlertPresenter& alerts) {
    KIVO_ENTRY();
    bool allValid = true;
    for (const QVariantMap& root : roots)
        allValid = validateFolderPrefWithParam(defaults, root) && allValid;
    if (!allValid) {
        Alert alert;
        alert.messageText = kInvalidFoldersTitle;
        alert.informativeText = kInvalidFoldersText;
        alert.defaultButton = "OK";
        alerts.runModal(alert);
    }
    return allValid;
}
