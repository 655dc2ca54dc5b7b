/*
 * Carries a purchase from the sales window to one of two outputs. sellMovie sends the movie either
 * to the FinishedMovieMaker for the USB path, or through saveMovieToBurnStationServer into the
 * day's to-be-burned folder, with the original filed under Purchased. With editing allowed,
 * doPurchaseMovie first opens the trim editor, and its four endings all meet in editorDidEnd,
 * which may swap in the trimmed movie before selling. The progress sheet follows the maker's join
 * signals, and its bar follows the re-encoder's progress notifications.
 */
#include "sales/MoviePurchase.h"

#include "platform/AlertPresenter.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "platform/SheetController.h"
#include "sales/FinishedMovieMaker.h"
#include "sales/SuiteRequest.h"
#include "storage/FolderPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>

namespace {

// When the movie-saved sheet ends with this tag, the station does not go on to the next customer.
constexpr int kCancelTag = 99;

// Moves a file, copying across file systems; false when the file is not at the destination.
bool moveFile(const QString& from, const QString& to) {
    if (QFile::rename(from, to))
        return true;
    // The copy is used when the rename fails, for instance across file systems; the source is
    // removed only after the copy succeeded.
    return QFile::copy(from, to) && QFile::remove(from);
}

} // namespace

MoviePurchase::MoviePurchase(PurchaseHost& host, const Services& services, QObject* parent)
    : QObject(parent), m_host(host), m_services(services),
      m_maker(std::make_unique<FinishedMovieMaker>(services)),
      m_mMovieSavedPanel(std::make_unique<SheetController>("MovieSavedPanel", services)),
      m_mProgressPanel(std::make_unique<SheetController>("ProgressPanel", services)) {
    // Without a notification center no progress reaches the bar, but the sheet itself still goes
    // up and down.
    if (m_services.center)
        m_services.center->addObserver(this, kUpdateProgressBar, [this](const Notification& n) {
            handleNotification_UpdateProgress(n);
        });
    connect(m_maker.get(), &FinishedMovieMaker::joinStarted, this, [this] {
        // Counted so that with several joins started the sheet comes down only at the last end;
        // for example, two starts and one end leave it up.
        ++m_joinsRunning;
        m_mProgressPanel->beginSheet(m_host.salesWindow(), [](int) {});
    });
    connect(m_maker.get(), &FinishedMovieMaker::joinEnded, this, [this](bool success) {
        if (--m_joinsRunning > 0)
            return;
        m_mProgressPanel->endSheet();
        if (success)
            m_host.bringToBack(); // the customer's video is on its way
    });
}

MoviePurchase::~MoviePurchase() = default;

bool MoviePurchase::findNextCustomerById() const {
    return m_services.defaults->boolForKey(sPrefFindNextCustomerById);
}

void MoviePurchase::doPurchaseMovie() {
    KIVO_ENTRY();
    const QString movie = m_host.currentMovie();
    // A path that no longer names a file, such as a movie moved or deleted meanwhile, is refused
    // like an empty one.
    if (movie.isEmpty() || !QFileInfo(movie).isFile()) {
        m_services.alerts->beep();
        Alert alert;
        alert.messageText = "No Selected Movie To Purchase.";
        alert.defaultButton = "OK";
        alert.informativeText =
            QStringLiteral("Please Select A Movie to Purchase.\nOr\nSelected Movie Item May Been "
                           "Moved/Deleted.\n\n[%1]")
                .arg(movie.isEmpty() ? QStringLiteral("No Movie Selected") : movie);
        if (m_host.isKiosk())
            alert.autoCloseSeconds = 3; // nobody from the staff may be there to close it
        m_services.alerts->presentAlert(alert, m_host.salesWindow());
        return;
    }
    m_host.pausePlayer();
    // Editing needs both preferences. The current movie stays set here, since the editor and the
    // later sale read it.
    if (findNextCustomerById() && m_services.defaults->boolForKey(sPrefDoAllowMovieToBeEdited)) {
        beginEditingMovie();
        return;
    }
    sellMovie(movie);
    // Cleared only after selling, because saveMovieToBurnStationServer reads the host's current
    // movie, not a path passed in.
    m_host.clearCurrentMovie();
}

void MoviePurchase::sellMovie(const QString& path) {
    // Both preferences must be set for the USB path; otherwise the movie goes to the output
    // station.
    if (findNextCustomerById() && m_services.defaults->boolForKey(sPrefDoBurnUSBFlash))
        preProcessToBurnUsbFlash({path});
    else
        saveMovieToBurnStationServer();
}

bool MoviePurchase::preProcessToBurnUsbFlash(const QStringList& movies) {
    // Photos go along only when the Kivo interface preference is on.
    const bool withPhotos = m_services.defaults->boolForKey(sPrefInterfaceWithKivo);
    return m_maker->preProcessToBurnUsbFlash(movies, withPhotos ? m_host.kivoArrayOfPhotos() : QStringList());
}

void MoviePurchase::saveMovieToBurnStationServer() {
    KIVO_ENTRY();
    const QString movie = m_host.currentMovie();
    const QString name = QFileInfo(movie).fileName();

    // Copied under a hidden name and then renamed, so the output station never takes half a movie.
    const QString toBeBurned = getDailyFolderPathForToBeBurnedFolder(*m_services.defaults);
    createDirectoryIfMissing(*m_services.defaults, toBeBurned);
    const QString copy = createSafeFilePathFromBase(toBeBurned + "/" + name);
    // For "folder/1234_cam2.mov" the partial file is "folder/.1234_cam2.mov.part".
    const QString partial = toBeBurned + "/." + QFileInfo(copy).fileName() + ".part";
    QFile::remove(partial);
    // A failed copy is only logged and its partial file removed; the move and the sheet below
    // still follow.
    if (!QFile::copy(movie, partial) || !QFile::rename(partial, copy)) {
        QFile::remove(partial);
        kivoLog(QStringLiteral("could not copy %1 to %2").arg(movie, copy));
    }

    const QString purchased =
        getDailyFolderPathForMasterOriginalVideos(*m_services.defaults) + "/" + kPurchasedFolderName;
    createDirectoryIfMissing(*m_services.defaults, purchased);
    // The original is moved, not copied, under an unused name in the day's Purchased folder.
    const QString moved = createSafeFilePathFromBase(purchased + "/" + name);
    if (!moveFile(movie, moved))
        kivoLog(QStringLiteral("could not move %1 to %2").arg(movie, moved));

    QPointer<MoviePurchase> self(this);
    m_mMovieSavedPanel->beginSheet(m_host.salesWindow(), [self](int tag) {
        if (!self)
            return;
        self->m_mMovieSavedPanel->endSheet();
        if (tag != kCancelTag) // ended with -1002: on to the next customer
            QTimer::singleShot(0, self, [self] { self->m_host.findNextCustomer(); });
    });
}

void MoviePurchase::beginEditingMovie() {
    KIVO_ENTRY();
    // Made once; a later call while it exists only hands it the current movie.
    if (!m_mEditMovieController) {
        m_mEditMovieController =
            std::make_unique<EditAVMovieWindowController>("EditStationAVWindow", m_services);
        m_mEditMovieController->setMydelegate(this);
        m_mEditMovieController->setHandleAsSheet(true);
        connect(m_mEditMovieController.get(), &EditAVMovieWindowController::sheetDidEnd, this,
                &MoviePurchase::didEndEditSheet);
        m_mEditMovieController->beginSheetOnWindow(m_host.salesWindow());
    }
    m_mEditMovieController->setMovieRef(m_host.currentMovie());
}

void MoviePurchase::didEndEditSheet(int returnCode) {
    editorDidEnd(m_mEditMovieController.get(), returnCode);
}

void MoviePurchase::didSaveEditedMovie(EditAVMovieWindowController* editor) {
    // A null editor falls back to the one this purchase holds, as in the two calls below.
    editorDidEnd(editor ? editor : m_mEditMovieController.get(),
                 EditAVMovieWindowController::kTrimmedMovieWritten);
}

void MoviePurchase::didSaveWithoutEditing(EditAVMovieWindowController* editor) {
    editorDidEnd(editor ? editor : m_mEditMovieController.get(),
                 EditAVMovieWindowController::kOriginalChosen);
}

void MoviePurchase::didCancelEditedMovie(EditAVMovieWindowController* editor) {
    editorDidEnd(editor ? editor : m_mEditMovieController.get(), EditAVMovieWindowController::kCancelled);
}

void MoviePurchase::editorDidEnd(EditAVMovieWindowController* editor, int returnCode) {
    KIVO_ENTRY();
    if (!editor)
        return;
    editor->orderOut();
    const QString movie = editor->moviePath();
    // A cancelled edit sells nothing, and the movie stays current.
    if (!movie.isEmpty() && returnCode != EditAVMovieWindowController::kCancelled) {
        if (returnCode == EditAVMovieWindowController::kTrimmedMovieWritten)
            replaceMovieWithTrimmed(EditAVMovieWindowController::getTrimmedMoviePath(), movie);
        sellMovie(movie);
    }
    // The editor may be inside its own signal: it goes when control is back in the event loop.
    if (editor == m_mEditMovieController.get())
        m_mEditMovieController.release()->deleteLater();
}

bool MoviePurchase::replaceMovieWithTrimmed(const QString& trimmedPath, const QString& moviePath) {
    if (!QFileInfo::exists(trimmedPath))
        return false;
    const QFileInfo info(moviePath);
    // "/day/1234_cam2.mov" gives the temp path "/day/1234_cam2_t.mov".
    const QString temp =
        QStringLiteral("%1/%2%3.%4").arg(info.path(), info.completeBaseName(), "_t", info.suffix());
    QFile::remove(temp);
    if (QFileInfo::exists(temp) || !moveFile(trimmedPath, temp)) {
        kivoLog(QStringLiteral("could not put the trimmed movie at %1").arg(temp));
        return false;
    }
    // The original goes only once the trimmed movie is beside it.
    if (!QFile::remove(moviePath) || !QFile::rename(temp, moviePath)) {
        kivoLog(QStringLiteral("could not replace %1 by the trimmed movie %2").arg(moviePath, temp));
        return false;
    }
    return true;
}

void MoviePurchase::handleBurnVideoRequest(const SuiteRequest& request) {
    KIVO_ENTRY();
    const QString& movie = request.movieFile;
    const bool exists = !movie.isEmpty() && QFileInfo(movie).isFile();
    // The report is logged for every request, whether its movie exists or not.
    QString report = QStringLiteral("Got action = %1\n").arg(request.action);
    report += QStringLiteral("MovieFilePath = %1\n").arg(movie);
    if (!exists)
        report += "< ERROR: Movie File Does NOT Exist !!! >\n";
    report += QStringLiteral("Got sourceItem = %1\n")
                  .arg(request.sourceItems.isEmpty() ? QStringLiteral("<No SourceItem Specified OR Empty>")
                                                     : request.sourceItems.join(", "));
    kivoLog(report);

    if (!exists) {
        Alert alert;
        alert.messageText = QStringLiteral("Got Notification from [%1]...").arg(request.senderApp);
        alert.informativeText = report;
        alert.defaultButton = "OK";
        m_host.bringToFront();
        m_services.alerts->presentAlert(alert);
        return;
    }
    m_host.showMovie(movie);
    // A reference: the host's photo list is changed in place.
    QStringList& photos = m_host.kivoArrayOfPhotos();
    if (!m_services.defaults->boolForKey(sPrefInterfaceWithKivo))
        photos.clear();
    else if (!request.sourceItems.isEmpty())
        photos = request.sourceItems; // an empty list keeps the previous request's photos
    m_host.bringToFront();
    QPointer<MoviePurchase> self(this);
    // Runs once control is back in the event loop, after showMovie has made this movie the current
    // one.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->doPurchaseMovie();
        self->m_host.bringToFront();
    });
}

void MoviePurchase::handleNotification_UpdateProgress(const Notification& notification) {
    const QVariant progress = notification.userInfo.value("progress");
    // A notification without "progress" is ignored.
    if (!progress.isValid())
        return;
    // Posted from the re-encoder's thread: the bar is set on the main thread.
    QPointer<MoviePurchase> self(this);
    const double value = progress.toDouble();
    MainThread::runOnMain([self, value] {
        if (!self)
            return;
        if (QWidget* panel = self->m_mProgressPanel->panel())
            if (auto* bar = panel->findChild<QProgressBar*>("mProgressIndicatorBar")) {
                bar->setRange(0, 1000);
                // Progress from 0 to 1 maps onto 0 to 1000: 0.4237 shows 423, and 1.7 is held at
                // 1000.
                bar->setValue(int(std::clamp(value, 0.0, 1.0) * 1000));
            }
    });
}
