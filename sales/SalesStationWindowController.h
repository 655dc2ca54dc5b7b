#pragma once
// The sales station: offers the day's movies one at a time, oldest first, plays them, finds a
// customer's movie by ID, renames one, takes dropped movie files and the suite's requests. Its jobs
// live beside it: the catalogue of the day's movies, the customer search, movie names, the screen
// choice, the reading of requests, the drop target; playback is the player library's view.
#include "platform/Notification.h"
#include "platform/WindowController.h"
#include "sales/CustomerSearch.h"
#include "sales/MoviePlayback.h"

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <memory>

class QLabel;
class QScreen;
class QTabWidget;
class SheetController;
class myCustomNSView;
struct SuiteRequest;

class SalesStationWindowController : public WindowController {
    Q_OBJECT
public:
    // A sheet's button tag that means Cancel; no tag at all stands for a call without a sender.
    static constexpr int kCancelTag = 99;
    static constexpr int kNoSender = -1;

    explicit SalesStationWindowController(const Services& services, QObject* parent = nullptr,
                                          MoviePlaybackFactory playback = {});
    ~SalesStationWindowController() override;

    // The day's movies
    bool getNextMovieToSell();
    void doFindNextCustomer();
    void moveCurrentMovie();
    void doNotPurchaseMovie();
    void doClear();

    // Finding a movie by customer ID
    void doSearchId();
    void closeSearchSheet(int tag);
    void setupAndStartQuery(const QStringList& customerIds);
    Q_INVOKABLE void doneSearchOperation(const QVariantMap& request);
    // Called when a search finds nothing; the kiosk tells the customer.
    virtual void handleNoVideoFoundInKiosk(const QString& customerId);

    // Renaming
    void doRenameMovie();
    virtual void closeSheet(int tag);
    static QString getBaseIdFromFileName(const QString& path);

    // Folders
    bool validateAllFolders();
    void ibClickedOnChangeOriginalVideosFolder();
    void ibClickedOnChangeToBeBurnFolder();
    void ibClickedOnResetDateToDefault();
    void doRevealOriginalVideosFolder();

    // Windows
    void bringToFront();
    void bringToBack();
    QScreen* useThisScreen();
    QRect preferredScreenFrame();

    // Showing movies
    void setQTMovie(const QString& path);
    void setAVMovie(const QString& path);
    void createAVMovieViewController();
    void hideAVMovieController();
    void doShowMovieFullScreen();
    void loadQTPlayer();
    Q_INVOKABLE bool processResponseFromScript(const QString& response);

    // Buying and editing come on top of this controller.
    virtual void doPurchaseMovie();
    virtual void beginEditingMovie();

    // Notifications
    void handleNotification_ChangeMovie(const Notification& note);
    void handleNotification_GreenScreen(const Notification& note);
    virtual void handleNotification_UpdateProgress(const Notification& note);
    void handleNotificationBurnMovieFromKivo(const Notification& note);
    // The point-of-sale system's purchase request ("burnVideo").
    virtual void handlePurchaseRequest(const SuiteRequest& request);

    // State
    QString currentMovie() const { return _myCurrentMovieToSell; }
    bool queryStarted() const { return m_search.queryStarted(); }
    KivoPhotoQueryController& photoQuery() { return m_search.photoQuery(); }
    MoviePlayback* movieView() const { return mAVMovieViewController.get(); }
    QString playerState() const;
    SheetController* searchSheet() const { return mSearchIdPanel.get(); }
    SheetController* renameSheet() const { return mSaveAsPanel.get(); }
    QStringList photos() const { return fKivoArrayOfPhotos; }

protected:
    SalesStationWindowController(const QString& layoutName, const Services& services, QObject* parent,
                                 MoviePlaybackFactory playback);
    void windowDidLoad() override;
    // Makes the path the current movie, shows it and mirrors it in prefSalesQTMovie.
    void makeCurrentMovie(const QString& path);
    bool isKioskMode() const;
    // The line above the movie: the movie's file name, or what to do when there is none.
    virtual QString movieTitle() const;

    QString _myCurrentMovieToSell;
    QString mTempRenameString;
    QStringList fKivoArrayOfPhotos;
    QPointer<QScreen> mCurScreen;

private:
    void registerStationActions();
    void observeNotifications();
    void connectButtons();
    void showMovieTitle();
    void presentAlert(const QString& message, const QString& informative);

    CustomerSearch m_search;
    MoviePlaybackFactory m_playbackFactory;
    std::unique_ptr<MoviePlayback> mAVMovieViewController;
    std::unique_ptr<SheetController> mSearchIdPanel;
    std::unique_ptr<SheetController> mSaveAsPanel;
    myCustomNSView* m_dropView = nullptr; // owned by the window
    QTabWidget* _myNSTabView = nullptr;
    QWidget* _mQTMovieView = nullptr;
    QLabel* ibMovieTitle = nullptr;
};
