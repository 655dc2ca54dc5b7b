#pragma once
// Makes the stock clips' copies at the customer movie's frame size (H.264 at 1000 kbit/s) and
// keeps them beside the clips, so that later joins of the same size reuse them. Each resizer waits
// only for its own re-encoder: a resize finishing elsewhere never wakes it.
#include "media/MyAVAssetRW.h"
#include "sales/OutputTicket.h"

#include <QSemaphore>
#include <QString>

struct Services;

class StockClipResizer : private MyAVAssetRWDelegate {
public:
    static constexpr int kTargetBitrateInKbps = 1000;

    // The copies are made to the format of the customer's movie, so that the join can copy streams.
    StockClipResizer(const Services& services, const OutputTicket::JoinFormat& format);
    ~StockClipResizer() override = default;

    // Re-encodes clip into copy unless a readable copy exists and recreate is off; blocks until
    // done (call it off the main thread). The copy is written under a hidden name and renamed when
    // complete, so an interrupted resize never leaves a clip that looks reusable. True when the
    // copy is ready.
    bool ensureResizedCopy(const QString& clip, const QString& copy, bool recreate);

private:
    void writerDidFinishWithSuccess(bool success) override;

    QSemaphore m_finished;
    bool m_success = false; // written before m_finished is released
    MyAVAssetRW m_rw;       // last: it goes first, while what its callback touches still lives
};
