#include "platform/AlertPresenter.h"

#include "platform/Log.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {
AlertPresenter* gShared = nullptr;
constexpr int kUnattendedDelayMs = 500;

QMessageBox* makeBox(const Alert& alert, QWidget* parent,
                     std::vector<std::pair<QAbstractButton*, int>>& map) {
    auto* box = new QMessageBox(parent);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    box->setIcon(alert.style == Alert::Style::Critical        ? QMessageBox::Critical
                 : alert.style == Alert::Style::Informational ? QMessageBox::Information
                                                              : QMessageBox::Warning);
    auto* def = box->addButton(alert.defaultButton.isEmpty() ? QStringLiteral("OK") : alert.defaultButton,
                               QMessageBox::AcceptRole);
    map.push_back({def, AlertDefaultReturn});
    if (!alert.alternateButton.isEmpty())
        map.push_back({box->addButton(alert.alternateButton, QMessageBox::RejectRole), AlertAlternateReturn});
    if (!alert.otherButton.isEmpty())
        map.push_back({box->addButton(alert.otherButton, QMessageBox::DestructiveRole), AlertOtherReturn});
    box->setDefaultButton(qobject_cast<QPushButton*>(def));
    return box;
}

int answerOf(QMessageBox* box, const std::vector<std::pair<QAbstractButton*, int>>& map) {
    for (const auto& [button, answer] : map)
        if (box->clickedButton() == button)
            return answer;
    return AlertDefaultReturn;
}
} // namespace

QStringList Alert::buttons() const {
    QStringList list{defaultButton.isEmpty() ? QStringLiteral("OK") : defaultButton};
    if (!alternateButton.isEmpty())
        list << alternateButton;
    if (!otherButton.isEmpty())
        list << otherButton;
    return list;
}

bool AlertPresenter::unattendedRequested() {
    return qEnvironmentVariable("KIVO_UNATTENDED") == "1";
}

AlertPresenter& AlertPresenter::shared() {
    if (!gShared) {
        if (unattendedRequested())
            gShared = new UnattendedAlertPresenter;
        else
            gShared = new QtAlertPresenter;
    }
    return *gShared;
}

void AlertPresenter::setShared(AlertPresenter* presenter) {
    gShared = presenter;
}

int QtAlertPresenter::runModal(const Alert& alert) {
    std::vector<std::pair<QAbstractButton*, int>> map;
    std::unique_ptr<QMessageBox> box(makeBox(alert, nullptr, map));
    box->exec();
    return answerOf(box.get(), map);
}

void AlertPresenter::presentAlert(const Alert& alert, QWidget* window, std::function<void(int)> done) {
    beginSheet(
        alert, window, done ? std::move(done) : [](int) {});
}

void QtAlertPresenter::beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) {
    auto map = std::make_shared<std::vector<std::pair<QAbstractButton*, int>>>();
    QMessageBox* box = makeBox(alert, window, *map);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, map, done = std::move(done)](int) { done(answerOf(box, *map)); });
    box->open();
    if (alert.autoCloseSeconds > 0)
        QTimer::singleShot(int(alert.autoCloseSeconds * 1000), box, [box] {
            kivoLog(QStringLiteral("Alert closed itself: %1").arg(box->text()));
            box->done(0);
        });
}

void QtAlertPresenter::beep() {
    QApplication::beep();
}

void UnattendedAlertPresenter::logAlert(const Alert& alert) {
    kivoLog(QStringLiteral("Alert: \"%1\" \"%2\" buttons: %3")
                .arg(alert.messageText, alert.informativeText, alert.buttons().join(" | ")));
}

int UnattendedAlertPresenter::runModal(const Alert& alert) {
    logAlert(alert);
    QEventLoop loop;
    QTimer::singleShot(kUnattendedDelayMs, &loop, &QEventLoop::quit);
    loop.exec();
    kivoLog(QStringLiteral("Alert answered: %1").arg(alert.buttons().first()));
    return AlertDefaultReturn;
}

void UnattendedAlertPresenter::beginSheet(const Alert& alert, QWidget* window,
                                          std::function<void(int)> done) {
    logAlert(alert);
    QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
    QTimer::singleShot(kUnattendedDelayMs, context, [alert, done = std::move(done)] {
        kivoLog(QStringLiteral("Alert answered: %1").arg(alert.buttons().first()));
        done(AlertDefaultReturn);
    });
}

void UnattendedAlertPresenter::beep() {
    kivoLog("Beep");
}

int ScriptedAlertPresenter::nextAnswer() {
    if (answers.empty())
        return AlertDefaultReturn;
    const int a = answers.front();
    answers.pop_front();
    return a;
}

int ScriptedAlertPresenter::runModal(const Alert& alert) {
    shown.push_back(alert);
    return nextAnswer();
}

void ScriptedAlertPresenter::beginSheet(const Alert& alert, QWidget*, std::function<void(int)> done) {
    shown.push_back(alert);
    const int answer = nextAnswer();
    QTimer::singleShot(0, QCoreApplication::instance(), [answer, done = std::move(done)] { done(answer); });
}
