#pragma once
// One join of an output ticket: the stock clips resized to the customer movie's frame size, every
// part rewrapped as an MPEG transport stream and the three joined by the ffmpeg tool's "concat:"
// input. Runs on the caller's (background) thread, which waits for the clips' rewrapping done beside
// it; the padded and transport-stream files are always removed, the resized clips stay for later
// joins.
#include "platform/Services.h"

#include <QString>
#include <QVariantMap>

struct JoinOutcome {
    bool success = false;
    QString outputPath;
    QString failedStep; // what went wrong, for the alert; "" on success
};

class OutputTicketJob {
public:
    OutputTicketJob(QVariantMap ticket, const Services& services)
        : m_ticket(std::move(ticket)), m_services(services) {}

    JoinOutcome run();

private:
    JoinOutcome fail(const QString& step) const;

    QVariantMap m_ticket;
    Services m_services;
};
