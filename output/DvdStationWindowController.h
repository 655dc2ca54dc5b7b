#pragma once
// The DVD / USB output station: counts the sold movies waiting in today's to-be-burned folder (told by
// the folder watcher), and on the operator's command takes the oldest, files it as finished and hands
// a copy to the disc burner (between the lead-in and lead-out clips, with its disc title) or to the
// flash writer. The queue, the disc hand-over, the watcher and speech are small parts beside it.
#include "platform/WindowController.h"
#include "player/AVMovieViewController.h"

#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class FolderWatcher;
class QLabel;
class QTabWidget;
class Speaker;
struct Notification;

class DvdStationWindowController : public WindowController {
    Q_OBJECT
public:
    using Speak = std::function<void(const QString&)>;
    // speak replaces the system voice, players the media backend of the preview (tests).
    explicit DvdStationWindowController(const Services& services, QObject* parent = nullptr, Speak speak = {},
                                        AVMovieViewController::PlayerFactory players = {});
    ~DvdStationWindowController() override;

    // Actions (buttons and remote operation).
    void doFindNextMovieAndBurn();
    void doFindNextMovieAndBurnUSBFlashDrive();
    void doClickOnBurnToast();
    void doClickOnQuitToast();
    void doRevealItem1();
    void doRevealItem2();
    void ibClickedOnChangeToBeBurnFolder();
    void ibClickedOnChangeFinishedDvdFolder();
    void launchFlashWriter();

protected:
    void windowDidLoad() override;

private:
    bool readProcessWideValues();
    void checkStockClips();
    // At set-up the alert on invalid folders is modal; an action (perhaps from another application)
    // presents it without waiting.
    bool validateAllFolders(bool fromAction = false);
    bool showTabForError(bool valid);
    int getTotalInNewMoviesFolder();
    bool getNextMovieToBurn();
    std::optional<QStringList> prepareFolderForBurn();
    bool tellToastToBurn();
    bool tellToastToQuit();
    void setupMovie(const QString& path);
    void createAVMovieViewController();
    void setupWatcher();
    void handleNotification_WatcherStarted(const Notification& note);
    void handleWatcherItemChangedFunctionInThread(bool doSpeak);
    void startRecount(bool doSpeak);
    void showStatus(const QString& text);
    void registerStationActions();
    void beep();

    // Read once at set-up.
    QString mMasterDvdFolder;
    QString mLocalWorkingFolder;
    QString mBeginningChapterName;
    QString mEndingChapterName;
    QStringList mMissingPreferences; // of those four

    bool _mStartedProcess = false;
    std::atomic<bool> _mInstalledWatcher{false};
    QString _mInstalledWatcherPath; // written on the watcher thread, under mWatcherLock
    QMutex mWatcherLock;
    QString _mCurrentMoviePath;
    QString _mCurrentMovieTitle;
    QStringList _mCurrentMoviesToBurnList;
    int mQueueCount = -1;
    QString mStatusText;

    QTabWidget* _myNSTabView = nullptr;
    QLabel* _myNSTextField = nullptr;
    QLabel* _myNSTextFieldStatus = nullptr;
    QWidget* _myQTMovieView = nullptr; // the place of the preview; the player's view takes it over
    AVMovieViewController::PlayerFactory mPlayers;
    std::unique_ptr<AVMovieViewController> mAVMovieViewController; // the preview, made on first use

    Speak mSpeak;
    Speaker* mSpeaker = nullptr;
    QThreadPool mRecounts; // the short-lived recount threads
    std::unique_ptr<FolderWatcher> mWatcher;
};
