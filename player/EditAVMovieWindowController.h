#pragma once
// The trim editor: plays one customer movie, lets staff set an in and an out point, shows the
// trimmed version, and writes it without re-encoding to a fixed file on the desktop, or hands back
// the original. It never writes to the customer's movie; its owner decides what to do with the
// result. Runs as a sheet on the sales window (end codes) or as a free window (delegate calls).
#include "media/MovieAsset.h"
#include "platform/WindowController.h"

#include <QJsonObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class AssetExportSession;
class EditAVMovieWindowController;
class MovieComposition;
class QAbstractButton;
class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QProgressBar;
class QSlider;
class QTimer;
class QVideoWidget;

class KivoEditAVMovieDelegate {
public:
    virtual ~KivoEditAVMovieDelegate() = default;
    virtual void didSaveEditedMovie(EditAVMovieWindowController* editor) = 0;
    virtual void didCancelEditedMovie(EditAVMovieWindowController* editor) = 0;
    // Optional: the default does nothing.
    virtual void didSaveWithoutEditing(EditAVMovieWindowController* /*editor*/) {}
};

class EditAVMovieWindowController : public WindowController {
    Q_OBJECT
public:
    // Sheet end codes of the three outcomes.
    static constexpr int kCancelled = -1001;
    static constexpr int kOriginalChosen = -2222;
    static constexpr int kTrimmedMovieWritten = -3333;
    static constexpr const char* kTrimmedMovieFileName = "trimmedVideoOutput.mp4";

    EditAVMovieWindowController(const QString& layoutName, const Services& services,
                                QObject* parent = nullptr);
    ~EditAVMovieWindowController() override;

    // A path string or a file URL; every assignment loads the movie anew (anything else is ignored).
    void setMovieRef(const QVariant& movieRef);
    QVariant movieRef() const { return m_movieRef; }
    QString moviePath() const;
    void setMydelegate(KivoEditAVMovieDelegate* delegate) { m_mydelegate = delegate; }
    void setHandleAsSheet(bool sheet) { m_handleAsSheet = sheet; }
    bool handleAsSheet() const { return m_handleAsSheet; }
    // "trimmedVideoOutput.mp4" in the desktop folder (made when missing).
    static QString getTrimmedMoviePath();

    // Remote operation: the editor's actions under their names, each run on the editor that
    // target() gives at the time (none: logged, nothing done), and its state. The editor serves
    // them itself; a station that opens an editor serves them as its own.
    static void addStationActions(StationActions& actions,
                                  const std::function<EditAVMovieWindowController*()>& target);
    QJsonObject editorState() const;

    // Shows the window as a sheet on a window (modal to it).
    void beginSheetOnWindow(QWidget* window);
    // The owner's close after an outcome (the close box is refused).
    void orderOut();

    // Seconds on the shown movie's timeline (the trim's when a trim is shown).
    double duration() const;
    double currentTime() const;
    void setCurrentTime(double seconds);
    double setIn() const { return m_setIn; }
    double setOut() const { return m_setOut; }
    double originalAssetDuration() const { return m_originalAssetDuration; }
    bool isShowingTrim() const { return m_composition != nullptr; }
    std::shared_ptr<MovieComposition> composition() const { return m_composition; }
    bool isPlaying() const;

    // Actions.
    void setInSelection();
    void setOutSelection();
    void setPlayHead() {}
    // The in or out slider moved one page (as with the Page keys): the point moves with it.
    void stepSlider(bool outPoint, bool forward);
    void playSelection();
    void trim();
    void revertToOriginal();
    void cropAndSave();
    void saveWithoutEdit();
    void cancel();

Q_SIGNALS:
    // As a sheet: the outcome's end code.
    void sheetDidEnd(int returnCode);
    // A movie was loaded and is ready to play (or could not be: false).
    void movieReady(bool playable);

protected:
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadMovie();
    void setUpPlaybackOfAsset(const std::shared_ptr<MovieAsset>& asset, int generation);
    void showNoMovie(const QString& error);
    bool isPlayingLoadedAsset() const;
    void fitWindowToPicture(QSizeF picture);
    void setSliders();
    MediaTimeRange setMovieSelection();
    void performTrimWithAsset(const std::shared_ptr<MovieAsset>& asset);
    void reloadPlayerView();
    void performExportWithAsset();
    void exportWillBegin();
    void exportDidEnd();
    void exportDidFail(const QString& error);
    void stopLoadingAnimationAndHandleError(const QString& error);
    void checkBoundaries();
    void finish(int code);
    void updatePlayButton();
    static void setSliderSeconds(QSlider* slider, double seconds);

    QVariant m_movieRef;
    std::shared_ptr<MovieAsset> m_mAVMovieAsset;
    std::shared_ptr<MovieComposition> m_composition;
    // The span of the movie file the player shows: all of it, or the trim.
    double m_shownOffset = 0;
    double m_shownLength = 0;
    std::optional<double> m_boundaryOut; // where playback stops once the out slider has moved
    double m_setIn = 0;
    double m_setOut = 0;
    double m_originalAssetDuration = 0;
    bool m_handleAsSheet = false;
    bool m_ready = false;
    bool m_allowClose = false;
    bool m_exporting = false;
    int m_generation = 0; // a newer movie supersedes a load still running
    KivoEditAVMovieDelegate* m_mydelegate = nullptr;

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QVideoWidget* m_videoWidget = nullptr;
    QTimer* m_headTimer = nullptr;
    std::unique_ptr<AssetExportSession> m_exportSession;

    QPointer<QSlider> mSlideIn, mSlideOut, mSlideHead;
    QPointer<QLabel> tSlideInValue, tSlideOutValue, tSelectionLength;
    QPointer<QAbstractButton> playPauseButton, revertButton;
    QPointer<QWidget> playerView;
    QPointer<QProgressBar> loadingSpinner;
};
