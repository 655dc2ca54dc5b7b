#pragma once
// The camera station: records one movie per customer sitting into a scratch file and places it
// under the customer's ID with a thumbnail when it is complete; takes customer IDs and commands
// from the point-of-sale system and the barcode scanner.
#include "camera/PointOfSaleCommands.h"
#include "camera/RecordingPlacement.h"
#include "camera/RecordingSaveFlow.h"
#include "camera/StatusWindowController.h"
#include "camera/capture/CaptureDevice.h"
#include "platform/Notification.h"
#include "platform/WindowController.h"

#include <QDateTime>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class CapturePreviewView;
class CaptureSession;
class MovieFileOutput;
class QComboBox;
class QLabel;
class QTabWidget;
class SheetController;

class MyRecorderController : public WindowController, public StatusWindowOwner {
    Q_OBJECT
public:
    using ThumbnailMaker = RecordingSaveFlow::ThumbnailMaker;

    MyRecorderController(const Services& services, QObject* parent = nullptr,
                         std::shared_ptr<CaptureDeviceProvider> devices = {}, ThumbnailMaker thumbnails = {});
    ~MyRecorderController() override;

    // Start and stop
    void toggleRecording(QObject* sender) override;
    void startRecording(QObject* sender);
    void preStartRecording2(const QString& idOrName);
    void startRecordingPart2();
    void startRecordingPart3();
    void stopRecording(QObject* sender);
    void closePromptSheet(int tag);
    void didEndPromptSheet(int returnCode);

    // A file begun, a finished file, then saving it (the save flow's, under the station's names)
    void captureOutputDidStartRecording(const QString& path);
    void captureOutputDidFinishRecording(const QString& path, const QString& error);
    void doAction2();
    void doClear();
    void closeSheet(int tag);
    void didEndSheet(int returnCode);
    bool saveMovieToServer(const RecordingBinding& recording);

    QString nameOfCurrentKivoCustomerMovie() const;
    bool checkIfKivoCustomerMovieFileExistsForExt(const QString& extension) const;
    // Asks whether to record over the customer's movie; the start goes on when the answer is
    // "YES - Record Over" and the station is still where it asked (see overwriteAnswered).
    void promptToOverwriteExistingMovie();
    // True while the overwrite question waits for its answer and the start it asks about still stands.
    bool isAskingToOverwrite() const {
        return m_overwriteQuestion && m_overwriteQuestion->attempt == m_startAttempt && _mIsRecording;
    }

    // Status
    void setupRecordingTicks();
    void stopRecordingTicks();
    void timerFireMethod();
    static QString elapsedText(double seconds);
    void setupWarningTimer1();
    void warningTimerTrippered();
    void sendRecordingStatusNotification();
    void bringToFront() override;
    void sendToBack();
    void doSendToBackLater();
    QString getSystemReadyString() const;
    void showSystemReady();
    void beginEditingMovie();

    // Folders
    void ibClickedOnChangeOriginalVideosFolder();
    void ibClickedOnResetDateToDefault();
    void updateWorkingDirectory();
    void updateMasterOriginalDirectory();
    bool validateAllFolders();
    void removeOldMoviesFromWorkingDirectory();

    // Customer IDs and the point-of-sale system
    void handleScannedBarcode(const Notification& note);
    void handleKivoVideoNotification(const Notification& note);
    void handleKivoXNotification(const Notification& note);
    void takeCustomerFromPointOfSale(const QVariantMap& info);
    void offerSalesStationMode(const QString& action);

    // Devices and compression
    void handleVideoCompressionPopup();

    // State
    bool isRecording() const { return _mIsRecording; }
    QString recordedMoviePath() const { return mRecordedMoviePath; }
    QString currentCustomerID() const { return fCurrentKivoCustomerID; }
    QString currentDailyFolderPath() const { return fCurrentKivoDailyFolderPath; }
    QString workingPath() const { return mCurWorkingPath; }
    StatusWindowController* statusWindow() const { return mVideoStatusWindowController.get(); }
    MovieFileOutput* movieFileOutput() const { return mCaptureMovieFileOutput.get(); }
    SheetController* promptSheet() const { return ibPromptForChildNamePanel.get(); }
    SheetController* saveSheet() const { return m_saveFlow.saveSheet(); }
    QString selectedTabIdentifier() const;

protected:
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static ThumbnailMaker movieThumbnails();
    RecordingSaveFlow::Station saveFlowStation();
    void setupCapture();
    void fillChoiceLists();
    void buildCompressionList();
    void setStatusLine(const QString& text, const QColor& color, bool doWait = false);
    void setCustomerLine(const QString& customerID);
    void observeNotifications();
    void setupPointOfSaleCommands();
    bool acceptCustomerID(const QString& id, const char* source);
    // The start's last step: the scratch file named, capture told to record into it.
    void beginTake(bool withKivo);
    // The start that an overwrite question is up for.
    struct OverwriteQuestion {
        int attempt;
        QString customerID;
        QString dailyFolderPath;
    };
    void overwriteAnswered(const OverwriteQuestion& about, int answer);
    // The scanner's question while recording: proceed (a new take for the ID) or stop.
    void askAboutScanWhileRecording(const QString& id);
    bool stillInAttempt(int attempt, const char* what) const;
    void forgetCurrentCustomer();
    void closeCapture();

    // The recording state
    bool _mIsRecording = false;
    // A take's file has really begun (what "statusIsRecording" reports); _mIsRecording is set earlier.
    bool m_takeRunning = false;
    QString mRecordedMoviePath;
    QString mCurWorkingPath;
    QString fCurrentKivoCustomerID;
    QString fCurrentKivoDailyFolderPath;
    QTimer mRecordingTimer;
    QDateTime m_tickStart;
    QTimer fWarningTimer1;
    // Counts starts and stops: an answer that comes later acts only while it is unchanged.
    int m_startAttempt = 0;
    std::optional<OverwriteQuestion> m_overwriteQuestion; // the start the question is up for
    RecordingSaveFlow m_saveFlow;

    PointOfSaleCommands m_pointOfSale;

    // Devices
    std::shared_ptr<CaptureDeviceProvider> m_devices;
    std::unique_ptr<MovieFileOutput> mCaptureMovieFileOutput;
    std::unique_ptr<CaptureSession> mCaptureSession;
    CapturePreviewView* mCaptureView = nullptr;

    // Windows
    std::unique_ptr<StatusWindowController> mVideoStatusWindowController;
    std::unique_ptr<SheetController> ibPromptForChildNamePanel;
    QLabel* ibTextField1 = nullptr;
    QTabWidget* _myNSTabView = nullptr;
    QComboBox* ibPopupButton = nullptr;
};
