// The USB path of a purchase as one command, for bench/purchase/run-bench.sh to time against a
// shell script running the same ffmpeg command lines and against a plain copy of the inputs.
//   kivo_purchase_bench LEAD_IN MOVIE LEAD_OUT OUTPUT
#include "platform/AlertPresenter.h"
#include "platform/NotificationCenter.h"
#include "sales/OutputTicket.h"
#include "sales/OutputTicketJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: kivo_purchase_bench LEAD_IN MOVIE LEAD_OUT OUTPUT\n");
        return 2;
    }
    ScriptedAlertPresenter alerts;
    NotificationCenter center;
    const Services services{nullptr, &center, nullptr, &alerts, nullptr, nullptr};
    QVariantMap ticket = OutputTicket::ticketFor({args[0], args[2], args[1], args[3]});
    // The join alone, as a running station does it (no program start); printed for the script.
    QElapsedTimer timer;
    timer.start();
    const bool success = OutputTicketJob(ticket, services).run().success;
    std::printf("%.3f\n", timer.nsecsElapsed() / 1e9);
    return success ? 0 : 1;
}
