#pragma once
// The application delegate: start-up in its order, the station of this run, the mode chooser,
// relaunch, files opened with the program, child applications, send-to-back and the menu commands.
#include "app/ChildProcesses.h"
#include "platform/AppServices.h"
#include "platform/Notification.h"
#include "platform/Services.h"
#include "platform/StationMode.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class BarcodeEntryController;
class EditAVMovieWindowController;
class Defaults;
#include <QMenuBar>
class StartupModeChooser;
class StationBus;
class WindowController;

class MyAppDelegate : public QObject, public AppServices {
    Q_OBJECT
public:
    explicit MyAppDelegate(const Services& services, QObject* parent = nullptr);
    ~MyAppDelegate() override;

    // Class set-up, before any window: the factory defaults.
    static void initialize(Defaults& defaults);
    static void setupFactoryDefaults(Defaults& defaults);
    // The station mode actually started; None while only the mode chooser shows.
    static StationMode runMode();

    void awakeFromNib();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void doInitializeWindow();
    bool applicationShouldTerminate();
    void applicationWillTerminate();

    void showStartupModeOptions();
    void selectStartupModeButtonHit(int tag);
    void closeSheet();
    void didEndSheet(int returnCode);

    void relaunchApp();
    // A sender, or a dictionary with "sender" and "LSLaunchFlags".
    void relaunch(const QVariant& argument);

    void showMenu();
    void showSalesPref();
    void turnGreenScreenOn();
    void turnGreenScreenOff();

    void openFiles(const QStringList& paths);
    QString getIPAddress() const;

    bool launchChildProcess(const QVariantMap& record);
    void childProcessDidTerminate(const QVariantMap& info);
    void quitApplication(const QVariantMap& record);
    void launchFlashWriter() override;
    void handleAppDelegateNotification(const Notification& note);
    void handleSendSelfToBack(const Notification& note);
    void sendToBack();

    void beginEditingMovie(const QString& moviePath) override;

    WindowController* mainWindowController() const { return _mainWindowController.get(); }
    BarcodeEntryController* barcodeController() const { return fBarcodeController.get(); }
    StartupModeChooser* startupModeChooser() const { return _selectStartupWindow.get(); }
    ChildProcesses& childProcesses() { return *_childProcesses; }
    QMenuBar* menuBar() const { return m_menuBar; }

    // Where the relaunch helper is started and how the program ends; tests put their own in place.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    std::function<void()> terminate;
    // Places searched, in order, for the flash-writer application.
    QStringList flashWriterCandidates() const;

private:
    void installMenuBar(QWidget* window);
    void observeSuiteNotifications();

    Services m_services;
    std::unique_ptr<WindowController> _mainWindowController;
    std::unique_ptr<StartupModeChooser> _selectStartupWindow;
    std::unique_ptr<BarcodeEntryController> fBarcodeController;
    std::unique_ptr<ChildProcesses> _childProcesses;
    // The free trim editor, made on the first request and given each new movie.
    std::unique_ptr<EditAVMovieWindowController> mEditMovieController;
    std::unique_ptr<StationBus> m_stationBus;
    QPointer<QMenuBar> m_menuBar;
};
