#pragma once
// Selling the sales station's current movie: straight to the DVD / USB output station through the
// day's to-be-burned folder, or as the finished video for a USB stick; optionally through the trim
// editor first. Also takes the point-of-sale system's "burnVideo" requests.
#include "platform/Notification.h"
#include "platform/Services.h"
#include "player/EditAVMovieWindowController.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class FinishedMovieMaker;
class SheetController;
struct SuiteRequest;

// What a purchase needs of the sales station it belongs to.
class PurchaseHost {
public:
    virtual ~PurchaseHost() = default;
    virtual QWidget* salesWindow() = 0;
    // The movie on offer (_myCurrentMovieToSell); "" for none.
    virtual QString currentMovie() const = 0;
    // Shows a movie as the current one (setQTMovie:, stored in prefSalesQTMovie).
    virtual void showMovie(const QString& path) = 0;
    virtual void pausePlayer() = 0;
    // doNotPurchaseMovie: clears the current movie.
    virtual void clearCurrentMovie() = 0;
    // doFindNextCustomer:.
    virtual void findNextCustomer() = 0;
    virtual bool isKiosk() const = 0;
    // bringToFront: / bringToBack: (miniaturises the window).
    virtual void bringToFront() = 0;
    virtual void bringToBack() = 0;
    // The photos that go with the current customer (fKivoArrayOfPhotos).
    virtual QStringList& kivoArrayOfPhotos() = 0;
};

class MoviePurchase : public QObject, public KivoEditAVMovieDelegate {
    Q_OBJECT
public:
    MoviePurchase(PurchaseHost& host, const Services& services, QObject* parent = nullptr);
    ~MoviePurchase() override;

    void doPurchaseMovie();
    void saveMovieToBurnStationServer();
    bool preProcessToBurnUsbFlash(const QStringList& movies);
    void beginEditingMovie();
    void didEndEditSheet(int returnCode);
    void didSaveEditedMovie(EditAVMovieWindowController* editor) override;
    void didSaveWithoutEditing(EditAVMovieWindowController* editor) override;
    void didCancelEditedMovie(EditAVMovieWindowController* editor) override;
    // The "burnVideo" request of the point-of-sale system.
    void handleBurnVideoRequest(const SuiteRequest& request);
    // "UpdateProgressBar" from the re-encoder (any thread).
    void handleNotification_UpdateProgress(const Notification& notification);
    EditAVMovieWindowController* editor() const { return m_mEditMovieController.get(); }
    FinishedMovieMaker& maker() { return *m_maker; }
    SheetController& movieSavedPanel() { return *m_mMovieSavedPanel; }
    SheetController& progressPanel() { return *m_mProgressPanel; }

    // Puts the trimmed movie in the original's place under the original's name; false (logged) when
    // there is no trimmed movie or a step fails, with the original left as it was.
    static bool replaceMovieWithTrimmed(const QString& trimmedPath, const QString& moviePath);

private:
    // The choice after the editor or at purchase: the USB path when both preferences say so.
    void sellMovie(const QString& path);
    void editorDidEnd(EditAVMovieWindowController* editor, int returnCode);
    bool findNextCustomerById() const;

    PurchaseHost& m_host;
    Services m_services;
    std::unique_ptr<FinishedMovieMaker> m_maker;
    std::unique_ptr<EditAVMovieWindowController> m_mEditMovieController;
    std::unique_ptr<SheetController> m_mMovieSavedPanel;
    std::unique_ptr<SheetController> m_mProgressPanel;
    int m_joinsRunning = 0;
};
