#pragma once
// The sales station: offers the day's movies, plays, trims and sells them.
#include "platform/WindowController.h"
#include "sales/MoviePurchase.h"

#include <memory>

class SalesStationWindowController : public WindowController, public PurchaseHost {
    Q_OBJECT
public:
    explicit SalesStationWindowController(const Services& services, QObject* parent = nullptr);
    ~SalesStationWindowController() override;

    void doPurchaseMovie();

    // What a purchase asks of the station.
    QWidget* salesWindow() override { return window(); }
    QString currentMovie() const override { return _myCurrentMovieToSell; }
    void showMovie(const QString& path) override;
    void pausePlayer() override {}
    void clearCurrentMovie() override { _myCurrentMovieToSell.clear(); }
    void findNextCustomer() override {}

protected:
    SalesStationWindowController(const QString& layoutName, const Services& services, QObject* parent);
    void windowDidLoad() override;

    QString _myCurrentMovieToSell;
    std::unique_ptr<MoviePurchase> m_purchase;
};
