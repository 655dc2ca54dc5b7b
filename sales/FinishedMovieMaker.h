#pragma once
// The USB path of a purchase: turns a customer's movie into the finished video (stock lead-in,
// movie, stock lead-out) and hands it to the flash-drive writer. Joins run one after another on
// the maker's own background queue; a failed join ends with an alert naming the step and the log
// file, hands nothing over and leaves the customer's movie where it is.
#include "platform/Services.h"

#include <QObject>
#include <QStringList>
#include <memory>

class DispatchQueue;
struct JoinOutcome;

class FinishedMovieMaker : public QObject {
    Q_OBJECT
public:
    explicit FinishedMovieMaker(const Services& services, QObject* parent = nullptr);
    // Waits for the joins already queued.
    ~FinishedMovieMaker() override;

    // Joins the first movie; photos go after the finished video in the hand-over. False, logged,
    // for an empty list.
    bool preProcessToBurnUsbFlash(const QStringList& movies, const QStringList& photos = {});
    // Builds the ticket and queues the join, or with a stock clip missing hands the movie over as
    // it is (after the photos). Always false, as callers expect of it.
    bool mergeVideos(const QString& moviePath, const QStringList& photos = {});
    bool sendNotificationToBurnUsbFlash(const QStringList& files);

    // Queues a join of a ready-made ticket.
    void ffmpegAVOutputTicket(const QVariantMap& ticket, const QStringList& photos = {});

Q_SIGNALS:
    // On the main thread: a join begins (the progress sheet goes up) and ends (it comes down).
    void joinStarted();
    void joinEnded(bool success, const QString& outputPath);

private:
    void joinDidEnd(const JoinOutcome& outcome, const QStringList& photos);

    Services m_services;
    std::unique_ptr<DispatchQueue> m_queue;
};
