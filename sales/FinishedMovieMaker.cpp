/*
 * Takes a purchase's movie to the finished video. mergeVideos checks that both stock clips of the
 * ticket's merge inputs exist, clears the output path and queues a join. ffmpegAVOutputTicket runs
 * the join as an OutputTicketJob on the maker's queue and brings the outcome back to the main
 * thread, where joinDidEnd either hands the files to the flash drive or raises an alert. Without
 * both stock clips the movie is handed over unjoined.
 */
#include "sales/FinishedMovieMaker.h"

#include "media/DispatchQueue.h"
#include "platform/AlertPresenter.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/PrefKeys.h"
#include "sales/FlashDriveHandOver.h"
#include "sales/OutputTicket.h"
#include "sales/OutputTicketJob.h"
#include "storage/FolderPaths.h"
#include "storage/ZQLogFileManager.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

FinishedMovieMaker::FinishedMovieMaker(const Services& services, QObject* parent)
    : QObject(parent), m_services(services), m_queue(std::make_unique<DispatchQueue>("FinishedMovieJoins")) {}

FinishedMovieMaker::~FinishedMovieMaker() = default;

bool FinishedMovieMaker::preProcessToBurnUsbFlash(const QStringList& movies, const QStringList& photos) {
    KIVO_ENTRY();
    // Only the first movie is joined; any further ones are ignored.
    if (movies.isEmpty()) {
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) + "listOfItems is NIL - notification NOT Sent...");
        return false;
    }
    mergeVideos(movies.first(), photos);
    return true;
}

bool FinishedMovieMaker::mergeVideos(const QString& moviePath, const QStringList& photos) {
    KIVO_ENTRY();
    const OutputTicket::MergeInputs inputs = OutputTicket::mergeInputsFor(moviePath, *m_services.defaults);
    if (!QFileInfo(inputs.leadIn).isFile() || !QFileInfo(inputs.leadOut).isFile()) {
        kivoLog(
            QStringLiteral("%1-%2 -> NO Lead In/Out Video to Merge ....").arg(inputs.leadIn, inputs.leadOut));
        // In this hand-over the photos come first and the movie last, while after a join the
        // finished video leads.
        sendNotificationToBurnUsbFlash(photos + QStringList{moviePath});
        return false;
    }
    createDirectoryIfMissing(*m_services.defaults, OutputTicket::kivoAVRedirectedPath());
    QFile::remove(inputs.output);
    ffmpegAVOutputTicket(OutputTicket::ticketFor(inputs), photos);
    return false;
}

bool FinishedMovieMaker::sendNotificationToBurnUsbFlash(const QStringList& files) {
    return FlashDriveHandOver::sendNotificationToBurnUsbFlash(*m_services.distributed, files);
}

void FinishedMovieMaker::ffmpegAVOutputTicket(const QVariantMap& ticket, const QStringList& photos) {
    // The job outlives this call. The QPointer lets each main-thread step skip its work once the
    // maker is gone, and the services are copied so the job reads nothing through this.
    QPointer<FinishedMovieMaker> self(this);
    const Services services = m_services;
    m_queue->async([self, services, ticket, photos] {
        MainThread::runOnMain([self] {
            if (self)
                Q_EMIT self->joinStarted();
        });
        // Runs on the queue's thread, between the two main-thread steps.
        const JoinOutcome outcome = OutputTicketJob(ticket, services).run();
        MainThread::runOnMain([self, outcome, photos] {
            if (self)
                self->joinDidEnd(outcome, photos);
        });
    });
}

void FinishedMovieMaker::joinDidEnd(const JoinOutcome& outcome, const QStringList& photos) {
    if (outcome.success) {
        sendNotificationToBurnUsbFlash(QStringList{outcome.outputPath} + photos);
    } else {
        Alert alert;
        alert.style = Alert::Style::Critical;
        alert.messageText = QStringLiteral("The finished video could not be made.");
        alert.informativeText = QStringLiteral("Failed step: %1.\nNothing was handed to the flash drive; the "
                                               "customer's movie is unchanged.\n\nSee the log file:\n%2")
                                    .arg(outcome.failedStep, ZQLogFileManager::logFilePath());
        m_services.alerts->presentAlert(alert);
    }
    // Emitted for success and failure alike, after the hand-over or the alert.
    Q_EMIT joinEnded(outcome.success, outcome.outputPath);
}
