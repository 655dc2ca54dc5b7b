/*
 * Drives the program's start, its one station window and its end. initialize loads the factory
 * defaults before any window exists. awakeFromNib and applicationWillFinishLaunching create the
 * barcode controller, the child-process list and the notification observers.
 * applicationDidFinishLaunching then calls doInitializeWindow, which fixes the run mode and builds
 * the station controller, its menu bar and the station bus. Menu items, notifications and opened
 * files come back into the delegate as commands, and applicationWillTerminate asks the child
 * applications to quit.
 */
#include "app/MyAppDelegate.h"

#include "app/AppMenu.h"
#include "app/Environment.h"
#include "app/StartupModeChooser.h"
#include "app/StationFactory.h"
#include "camera/BarcodeEntryController.h"
#include "camera/MyRecorderController.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/Plist.h"
#include "platform/PrefKeys.h"
#include "platform/SheetEndCodes.h"
#include "platform/StationBus.h"
#include "platform/WindowController.h"
#include "platform/Workspace.h"
#include "player/EditAVMovieWindowController.h"
#include "remote/HTTPServer.h"
#include "storage/ZQLogFileManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>

namespace {
// Written only in doInitializeWindow, so runMode returns None until that has run.
StationMode gRunMode = StationMode::None;

constexpr quint32 kFlashWriterLaunchFlags = 0x100300;
constexpr const char* kFlashWriterName = "Kivo-FlashWriter.app";

} // namespace

MyAppDelegate::MyAppDelegate(const Services& services, QObject* parent)
    : QObject(parent), m_services(services) {
    // Puts this delegate into its own copy of the services, so controllers built from m_services
    // reach it as the app.
    m_services.app = this;
    // relaunch goes through these two members rather than calling QProcess and QCoreApplication
    // directly.
    startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    terminate = [] { QCoreApplication::quit(); };
}

MyAppDelegate::~MyAppDelegate() = default;

void MyAppDelegate::initialize(Defaults& defaults) {
    KIVO_ENTRY();
    setupFactoryDefaults(defaults);
    // The day's log file opens first, so the removal of week-old logs knows the application's name.
    ZQLogFileManager::startUp();
}

void MyAppDelegate::setupFactoryDefaults(Defaults& defaults) {
    const QString path = Bundle::pathForResource("FactoryDefault", "plist");
    QFile file(path);
    // Neither failure stops start-up; only a log line records it.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        kivoLog("No factory defaults in the bundle; running with the built-in defaults");
        return;
    }
    const auto values = Plist::parse(file.readAll());
    // The plist must have a dictionary at its root; an array or scalar root is rejected like a
    // parse failure.
    if (!values || values->typeId() != QMetaType::QVariantMap) {
        kivoLog(
            QStringLiteral("The factory defaults %1 could not be read; running with the built-in defaults")
                .arg(path));
        return;
    }
    // Folder values may start with "~/"; every folder preference is read through expandTildeInPath.
    defaults.registerDefaults(values->toMap());
}

StationMode MyAppDelegate::runMode() {
    return gRunMode;
}

void MyAppDelegate::awakeFromNib() {
    KIVO_ENTRY();
    _mainWindowController.reset();
    const StationMode mode = stationModeFrom(m_services.defaults->integerForKey(sPrefStartupMode));
    // Only camera and sales stations get barcode entry; for other modes no controller is created
    // here.
    if (mode == StationMode::Camera || mode == StationMode::Sales)
        fBarcodeController = std::make_unique<BarcodeEntryController>(m_services);
}

void MyAppDelegate::applicationWillFinishLaunching() {
    KIVO_ENTRY();
    // Created here, before any launch request can arrive; until then launchChildProcess on the
    // delegate returns false.
    _childProcesses = std::make_unique<ChildProcesses>(*m_services.workspace, this);
    m_services.center->addObserver(this, kAppDelegateNotification,
                                   [this](const Notification& n) { handleAppDelegateNotification(n); });
    m_services.center->addObserver(this, kKivoNotificationSendToBack,
                                   [this](const Notification& n) { handleSendSelfToBack(n); });
    observeSuiteNotifications();
    m_services.defaults->setString(
        Environment::versionText(QFileInfo::exists(Bundle::bundlePath()), Bundle::infoDictionary()),
        sPrefAppVersion);
}

void MyAppDelegate::observeSuiteNotifications() {
    for (const char* name : {kKivoVideoAppNotification, kKivoXNotification, kKivoPreviewerNotification,
                             kKivoFlashDriveNotification, kKivoNotificationForVideo}) {
        // These observers only log each notification's name and its user info as compact JSON;
        // they trigger nothing else.
        m_services.distributed->addObserver(this, name, [](const Notification& n) {
            kivoLog(
                QStringLiteral("Observed %1 %2")
                    .arg(n.name, QString::fromUtf8(
                                     QJsonDocument::fromVariant(n.userInfo).toJson(QJsonDocument::Compact))));
        });
    }
}

void MyAppDelegate::applicationDidFinishLaunching() {
    KIVO_ENTRY();
    doInitializeWindow();
    // The remote-control server runs only in green-screen test mode.
    if (m_services.defaults->boolForKey(sPrefTestGreenScreenFF))
        HTTPServer::sharedHTTPServer()->start();
}

void MyAppDelegate::doInitializeWindow() {
    KIVO_ENTRY();
    Defaults& defaults = *m_services.defaults;
    // The mode is read as a 16-bit number, as it always was.
    StationMode mode = stationModeFrom(qint16(defaults.integerForKey(sPrefStartupMode)));
    // Refreshed on every window build, so the stored address reflects the interfaces at that
    // moment.
    defaults.setString(getIPAddress(), sPrefIPAddress);
    // Test mode turns on a fixed set of options and forces the Sales station, whatever mode is
    // stored.
    if (defaults.boolForKey(sPrefTestGreenScreenFF)) {
        for (const char* key :
             {sPrefInterfaceWithKivo, sPrefRunSalesWindowInKioskMode, sPrefSalesLoopMoveInPlayBack,
              sPrefFindNextCustomerById, sPrefUseAVFoundation})
            defaults.setBool(true, key);
        mode = StationMode::Sales;
    }
    gRunMode = mode;
    // With no mode stored, the chooser opens. gRunMode stays None, so the controller is still
    // requested for None; a null result returns below without a window or station bus.
    if (mode == StationMode::None)
        showStartupModeOptions();
    _mainWindowController.reset();
    const bool kiosk = defaults.boolForKey(sPrefRunSalesWindowInKioskMode);
    _mainWindowController = StationFactory::createController(gRunMode, kiosk, m_services);
    if (!_mainWindowController)
        return;
    if (QWidget* window = _mainWindowController->window()) {
        installMenuBar(window);
        // Only a kiosk Sales station has its bar shown or hidden from sPrefDoShowMenuBar;
        // elsewhere the bar keeps its default visibility.
        if (gRunMode == StationMode::Sales && kiosk)
            m_menuBar->setVisible(defaults.boolForKey(sPrefDoShowMenuBar));
        _mainWindowController->showWindow();
    }
    // Foot switches, a phone, the point-of-sale system and the whole-program tests drive the station.
    if (!m_stationBus)
        m_stationBus = std::make_unique<StationBus>(m_services.alerts);
    // The bus is made once and reused if the window is built again. A kiosk Sales station is
    // exported under "kiosk", every other station under its own name.
    const QString station = StationFactory::stationNameForMode(gRunMode);
    m_stationBus->exportStation(station, gRunMode == StationMode::Sales && kiosk ? "kiosk" : station,
                                _mainWindowController.get());
}

void MyAppDelegate::installMenuBar(QWidget* window) {
    m_menuBar = AppMenu::install(window, *this);
}

bool MyAppDelegate::applicationShouldTerminate() {
    KIVO_ENTRY();
    // A recorder controller is left alive here; any other controller is destroyed. Termination is
    // never refused.
    if (!dynamic_cast<MyRecorderController*>(_mainWindowController.get()))
        _mainWindowController.reset();
    return true;
}

void MyAppDelegate::applicationWillTerminate() {
    KIVO_ENTRY();
    if (_childProcesses)
        _childProcesses->quitAll();
    // The server is stopped only under the same preference that started it at launch.
    if (m_services.defaults->boolForKey(sPrefTestGreenScreenFF))
        HTTPServer::sharedHTTPServer()->stop();
}

void MyAppDelegate::showStartupModeOptions() {
    KIVO_ENTRY();
    // Opening the chooser writes the mode: an unset mode becomes Camera and is saved at once.
    // doInitializeWindow then finds a stored mode on the next start and skips the chooser.
    StationMode mode = stationModeFrom(m_services.defaults->integerForKey(sPrefStartupMode));
    if (mode == StationMode::None)
        mode = StationMode::Camera;
    // Built and wired on the first call and reused on later ones.
    if (!_selectStartupWindow) {
        _selectStartupWindow = std::make_unique<StartupModeChooser>();
        if (!_selectStartupWindow->load())
            return;
        connect(_selectStartupWindow.get(), &StartupModeChooser::cellSelected, this,
                &MyAppDelegate::selectStartupModeButtonHit);
        connect(_selectStartupWindow.get(), &StartupModeChooser::closeRequested, this,
                &MyAppDelegate::closeSheet);
        connect(_selectStartupWindow.get(), &StartupModeChooser::relaunchRequested, this,
                &MyAppDelegate::relaunchApp);
    }
    _selectStartupWindow->selectCellWithTag(int(mode));
    m_services.defaults->setInteger(int(mode), sPrefStartupMode);
    m_services.defaults->synchronize();
    kivoLog(QStringLiteral("Station mode chooser opened with mode %1 selected").arg(int(mode)));
    QWidget* chooser = _selectStartupWindow->window();
    // An already visible chooser stays where it is; a hidden one is centred on the primary
    // screen's available area before it is shown.
    if (!chooser->isVisible()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            chooser->move(screen->availableGeometry().center() - chooser->rect().center());
        chooser->show();
    }
}

void MyAppDelegate::selectStartupModeButtonHit(int tag) {
    KIVO_ENTRY();
    // A selected cell only updates the stored mode, which doInitializeWindow reads on the next
    // start.
    m_services.defaults->setInteger(tag, sPrefStartupMode);
    m_services.defaults->synchronize();
}

void MyAppDelegate::closeSheet() {
    didEndSheet(kSheetDone);
}

void MyAppDelegate::didEndSheet(int returnCode) {
    KIVO_ENTRY();
    // Every return code has the same effect: the chooser is hidden, not destroyed, so it can be
    // shown again.
    Q_UNUSED(returnCode);
    if (_selectStartupWindow && _selectStartupWindow->window())
        _selectStartupWindow->window()->hide();
}

void MyAppDelegate::relaunchApp() {
    relaunch(QVariant());
}

void MyAppDelegate::relaunch(const QVariant& argument) {
    KIVO_ENTRY();
    // Launch flags default to 1. A dictionary argument replaces them with its "LSLaunchFlags"
    // value, and a missing key gives 0.
    qlonglong flags = 1;
    if (argument.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = argument.toMap();
        flags = map.value("LSLaunchFlags").toLongLong();
    }
    const QString helper = Bundle::pathForAuxiliaryExecutable("relaunch");
    if (helper.isEmpty()) {
        kivoLog("No relaunch helper in the bundle: quitting without a restart");
    } else {
        // The helper gets the bundle path, this process's ID and the flags, in that order.
        const QStringList arguments{Bundle::bundlePath(), QString::number(QCoreApplication::applicationPid()),
                                    QString::number(flags)};
        if (!startDetached(helper, arguments))
            kivoLog(QStringLiteral("The relaunch helper %1 could not be started").arg(helper));
    }
    // The program ends whether or not the helper started.
    terminate();
}

void MyAppDelegate::showMenu() {
    KIVO_ENTRY();
    // Toggles visibility; before a bar is installed the command does nothing.
    if (m_menuBar)
        m_menuBar->setVisible(!m_menuBar->isVisible());
}

void MyAppDelegate::showSalesPref() {
    KIVO_ENTRY();
    // Decided by gRunMode, the mode actually started, not by the stored preference.
    if (gRunMode == StationMode::Sales)
        m_services.center->post(kOpenSalesPreferenceNotification,
                                QVariant::fromValue(static_cast<QObject*>(this)));
    else
        m_services.alerts->beep();
}

void MyAppDelegate::turnGreenScreenOn() {
    // Both green-screen commands post the same notification; only the "cmd" value differs.
    m_services.center->post(kGreenScreenNotification, {}, {{"cmd", "GSON"}});
}

void MyAppDelegate::turnGreenScreenOff() {
    m_services.center->post(kGreenScreenNotification, {}, {{"cmd", "GSOFF"}});
}

void MyAppDelegate::openFiles(const QStringList& paths) {
    KIVO_ENTRY();
    if (paths.isEmpty())
        return;
    // Only the first path is used. Its name without the last suffix picks the action,
    // case-insensitively: "GSON.txt" turns the green screen on, "gsoff" turns it off, and
    // "/x/clip.mov" is sent as a play request for its absolute path.
    const QFileInfo file(paths.first());
    const QString name = file.completeBaseName();
    if (name.compare("gson", Qt::CaseInsensitive) == 0) {
        turnGreenScreenOn();
    } else if (name.compare("gsoff", Qt::CaseInsensitive) == 0) {
        turnGreenScreenOff();
    } else {
        const QVariantMap info{{"moviepath", file.absoluteFilePath()}, {"action", "playvideofile"}};
        MainThread::runOnMain(
            [this, info] { m_services.distributed->post(kKivoVideoAppNotification, "", info); });
    }
}

QString MyAppDelegate::getIPAddress() const {
    return Environment::currentIPAddress();
}

bool MyAppDelegate::launchChildProcess(const QVariantMap& record) {
    return _childProcesses && _childProcesses->launchChildProcess(record);
}

void MyAppDelegate::childProcessDidTerminate(const QVariantMap& info) {
    if (_childProcesses)
        _childProcesses->childProcessDidTerminate(info);
}

void MyAppDelegate::quitApplication(const QVariantMap& record) {
    if (_childProcesses)
        _childProcesses->quitApplication(record);
}

QStringList MyAppDelegate::flashWriterCandidates() const {
    return {Bundle::bundlePath() + "/" + kFlashWriterName, Bundle::libexecFolder() + "/" + kFlashWriterName,
            QStringLiteral("/Applications/") + kFlashWriterName,
            QStringLiteral("/Applications/KIVO OS X Share Folder/") + kFlashWriterName};
}

void MyAppDelegate::launchFlashWriter() {
    KIVO_ENTRY();
    // In green-screen test mode no flash writer is started.
    if (m_services.defaults->boolForKey(sPrefTestGreenScreenFF))
        return;
    // Only the first existing candidate is launched; if none exists, nothing happens and nothing
    // is logged.
    for (const QString& candidate : flashWriterCandidates()) {
        if (!QFileInfo::exists(candidate))
            continue;
        launchChildProcess(
            {{"NSApplicationPath", candidate}, {"NSApplicationLaunchFlags", kFlashWriterLaunchFlags}});
        return;
    }
}

void MyAppDelegate::handleAppDelegateNotification(const Notification& note) {
    KIVO_ENTRY();
    const QVariant action = note.userInfo.value("action");
    // Only a string action equal to "relaunchApp", in any letter case, acts; any other action is
    // ignored.
    if (action.typeId() == QMetaType::QString &&
        action.toString().compare("relaunchApp", Qt::CaseInsensitive) == 0)
        relaunchApp();
}

void MyAppDelegate::handleSendSelfToBack(const Notification&) {
    sendToBack();
}

void MyAppDelegate::sendToBack() {
    KIVO_ENTRY();
    const QList<QVariantMap> apps = m_services.workspace->frontToBackApplications();
    // Needs at least two applications; the one right behind the frontmost is activated.
    if (apps.size() < 2)
        return;
    const QString behind = apps.at(1).value("BundlePath").toString();
    // Activation waits a tenth of a second; the log line records the path and whether it worked.
    MainThread::after(0.1, this, [this, behind] {
        const bool ok = m_services.workspace->activateApplication(behind);
        kivoLog(QStringLiteral("DID%1 acitvate %2").arg(ok ? "" : " NOT", behind));
    });
}

void MyAppDelegate::beginEditingMovie(const QString& moviePath) {
    KIVO_ENTRY();
    // One editor is made on first use and reused. Each call brings its window up before loading
    // the new movie.
    if (!mEditMovieController)
        mEditMovieController = std::make_unique<EditAVMovieWindowController>("EditStationWindow", m_services);
    mEditMovieController->showWindow();
    mEditMovieController->setMovieRef(moviePath);
}
