/*
 * Puts alerts before the user or answers them, with three presenters sharing one bookkeeping base.
 * Every alert that is up is registered by wentUp with a token and a press function and removed by
 * wentDown; answerAlertUp presses a button of the newest one by title, which is how remote
 * operation answers. Alerts presented for other applications queue in m_presented and are shown
 * one at a time through beginSheet, identical repeats folded into a count. QtAlertPresenter shows
 * message boxes, UnattendedAlertPresenter logs and answers with the default after 500 ms,
 * ScriptedAlertPresenter replies from a list.
 */
#include "platform/AlertPresenter.h"

#include "platform/Log.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
// Chosen on the first call to shared() unless setShared put one in first; setShared does not
// delete the presenter it replaces.
AlertPresenter* gShared = nullptr;
constexpr int kUnattendedDelayMs = 500;

using ButtonMap = std::vector<std::pair<QAbstractButton*, int>>;

QMessageBox* makeBox(const Alert& alert, QWidget* parent, ButtonMap& map) {
    auto* box = new QMessageBox(parent);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    box->setIcon(alert.style == Alert::Style::Critical        ? QMessageBox::Critical
                 : alert.style == Alert::Style::Informational ? QMessageBox::Information
                                                              : QMessageBox::Warning);
    // Buttons are added default, alternate, other, and the map pairs each with its answer, so
    // answerOf works by which button object was clicked; an empty default title shows "OK".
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

int answerOf(QMessageBox* box, const ButtonMap& map) {
    for (const auto& [button, answer] : map)
        if (box->clickedButton() == button)
            return answer;
    // A box finished without a click, as by the auto-close timer's done(0), matches no button and
    // answers the default.
    return AlertDefaultReturn;
}

// Presses a box's button as a person would.
std::function<void(int)> pressOn(QMessageBox* box, const ButtonMap& map) {
    // The QPointer makes a press that arrives after the box was deleted do nothing; click() goes
    // through the box's normal finish path.
    return [box = QPointer<QMessageBox>(box), map](int answer) {
        for (const auto& [button, a] : map)
            if (a == answer && box)
                button->click();
    };
}

// A flood of repeats would lay the box out again for each one: its text follows a moment later.
std::function<void(int)> showCountOn(QMessageBox* box, const QString& informativeText) {
    constexpr int kCountDelayMs = 200;
    auto latest = std::make_shared<int>(0);
    return [box = QPointer<QMessageBox>(box), informativeText, latest](int count) {
        if (!box)
            return;
        box->raise(); // the request may have brought its station's window over it
        // Only the first count of a burst starts the 200 ms timer; later ones just overwrite
        // latest. Example: 2, 3, 4 within 200 ms lay the box out once, showing "(4 times)";
        // resetting to 0 lets the next burst start a new timer.
        if (std::exchange(*latest, count) == 0)
            QTimer::singleShot(kCountDelayMs, box, [box, informativeText, latest] {
                box->setInformativeText(QStringLiteral("%1\n\n(%2 times)").arg(informativeText).arg(*latest));
                *latest = 0;
            });
    };
}
} // namespace

QStringList Alert::buttons() const {
    // Same order and same "OK" default as makeBox, so logged titles match what is shown.
    QStringList list{defaultButton.isEmpty() ? QStringLiteral("OK") : defaultButton};
    if (!alternateButton.isEmpty())
        list << alternateButton;
    if (!otherButton.isEmpty())
        list << otherButton;
    return list;
}

std::optional<int> Alert::answerForButton(const QString& title) const {
    if (title == (defaultButton.isEmpty() ? QStringLiteral("OK") : defaultButton))
        return AlertDefaultReturn;
    if (!alternateButton.isEmpty() && title == alternateButton)
        return AlertAlternateReturn;
    if (!otherButton.isEmpty() && title == otherButton)
        return AlertOtherReturn;
    // A title the alert does not carry gives no answer, so answerAlertUp returns false.
    return std::nullopt;
}

AlertPresenter::AlertPresenter() : m_context(std::make_unique<QObject>()) {}

AlertPresenter::~AlertPresenter() = default;

bool AlertPresenter::unattendedRequested() {
    // Only the exact value "1" turns unattended mode on.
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

// ---- What is up ----

int AlertPresenter::wentUp(const Alert& alert, std::function<void(int)> press,
                           std::function<void(int)> showCount) {
    const int token = m_nextToken++;
    m_up.push_back({token, alert, std::move(press), std::move(showCount)});
    return token;
}

void AlertPresenter::wentDown(int token, bool answered) {
    // A token no longer in m_up is ignored here.
    std::erase_if(m_up, [token](const Up& up) { return up.token == token; });
    // A presented alert that went away unanswered (its window closed) gives its turn to the next.
    if (!answered && !m_presented.empty() && m_presented.front().token == token) {
        m_presented.pop_front();
        showNextPresented();
    }
}

AlertPresenter::Up* AlertPresenter::upWithToken(int token) {
    for (Up& up : m_up)
        if (up.token == token)
            return &up;
    return nullptr;
}

const Alert* AlertPresenter::alertUp() const {
    // The newest registration is taken as the alert on top.
    return m_up.empty() ? nullptr : &m_up.back().alert;
}

int AlertPresenter::alertUpCount() const {
    return m_up.empty() ? 0 : m_up.back().count;
}

bool AlertPresenter::answerAlertUp(const QString& buttonTitle) {
    if (m_up.empty())
        return false;
    const Up& up = m_up.back();
    const std::optional<int> answer = up.alert.answerForButton(buttonTitle);
    if (!answer)
        return false;
    // The press may put up the next alert: call a copy.
    const auto press = up.press;
    press(*answer);
    return true;
}

// ---- Alerts from other applications' requests ----

void AlertPresenter::presentAlert(const Alert& alert, QWidget* window, std::function<void(int)> done) {
    // Repeats are matched against every waiting request, shown or not; the repeat's done is not
    // kept, so only the first request's done gets the answer.
    for (Waiting& waiting : m_presented)
        if (waiting.alert == alert) {
            // The same request again: answering the alert answers it once for all its repeats.
            ++waiting.count;
            if (Up* up = upWithToken(waiting.token)) {
                up->count = waiting.count;
                if (up->showCount)
                    up->showCount(waiting.count);
            }
            return;
        }
    // A request past the limit is logged with its informative text cut to 200 characters and
    // dropped; its done is never called.
    if (m_presented.size() >= kMaxWaitingAlerts) {
        kivoLog(QStringLiteral("Too many alerts waiting; not shown: \"%1\" \"%2\"")
                    .arg(alert.messageText, alert.informativeText.left(200)));
        return;
    }
    m_presented.push_back({alert, window, std::move(done)});
    // When others are queued the front one is already up, and this one is shown from
    // presentedAnswered after it.
    if (m_presented.size() == 1)
        showNextPresented();
}

void AlertPresenter::showNextPresented() {
    // A token of 0 marks a queued alert that has not been shown yet.
    while (!m_presented.empty() && m_presented.front().token == 0) {
        Waiting& next = m_presented.front();
        // wentUp hands out m_nextToken and advances it, so the token beginSheet registers is the
        // value read here, and a changed m_nextToken is how the loop learns something went up.
        const int token = m_nextToken; // the token of what beginSheet puts up
        next.token = token;
        // A sheet's answer comes later, from the event loop: nothing here waits in a loop of its own.
        beginSheet(next.alert, next.window, [this, token](int answer) { presentedAnswered(token, answer); });
        if (m_nextToken != token) {
            Up* up = upWithToken(token);
            // The repeats counted while the alert waited in the queue are shown on the new box at
            // once.
            if (up && !m_presented.empty() && m_presented.front().count > 1) {
                up->count = m_presented.front().count;
                if (up->showCount)
                    up->showCount(up->count);
            }
            return;
        }
        // A presenter that reports nothing put up: the alert takes no turn.
        if (!m_presented.empty() && m_presented.front().token == token)
            m_presented.pop_front();
    }
}

void AlertPresenter::presentedAnswered(int token, int answer) {
    // Answers for a token that is not the front one are ignored.
    if (m_presented.empty() || m_presented.front().token != token)
        return;
    Waiting finished = std::move(m_presented.front());
    // Removed before done runs, so an alert presented from done is shown by presentAlert itself,
    // and showNextPresented then finds it already up and returns.
    m_presented.pop_front();
    if (finished.done)
        finished.done(answer);
    showNextPresented();
}

// ---- On screen ----

QtAlertPresenter::~QtAlertPresenter() {
    for (const QPointer<QMessageBox>& box : m_sheets)
        if (box) {
            // Disconnected first so deleting the boxes here does not run the destroyed handler on
            // a presenter being destroyed.
            QObject::disconnect(box, nullptr, context(), nullptr);
            delete box.data();
        }
}

int QtAlertPresenter::runModal(const Alert& alert) {
    ButtonMap map;
    // exec blocks until the box finishes; the registration lets remote operation press its buttons
    // meanwhile, and the box is deleted only after its answer is read.
    std::unique_ptr<QMessageBox> box(makeBox(alert, nullptr, map));
    const int token = wentUp(alert, pressOn(box.get(), map), showCountOn(box.get(), alert.informativeText));
    box->exec();
    wentDown(token);
    return answerOf(box.get(), map);
}

void QtAlertPresenter::beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) {
    auto map = std::make_shared<ButtonMap>();
    QMessageBox* box = makeBox(alert, window, *map);
    // Modal to its window when one is given, otherwise to the whole application.
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const int token = wentUp(alert, pressOn(box, *map), showCountOn(box, alert.informativeText));
    // Shared by both handlers: WA_DeleteOnClose destroys the box after finished, and the flag
    // keeps the destroyed handler from reporting it a second time as unanswered.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::finished, box,
                     [this, box, map, token, answered, done = std::move(done)](int) {
                         *answered = true;
                         wentDown(token);
                         done(answerOf(box, *map));
                     });
    // Closed with its window, unanswered.
    QObject::connect(box, &QObject::destroyed, context(), [this, token, answered] {
        if (!*answered)
            wentDown(token, false);
    });
    // Entries of boxes already deleted are dropped, so the list holds only live boxes.
    std::erase_if(m_sheets, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
    m_sheets.emplace_back(box);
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

// ---- Unattended ----

void UnattendedAlertPresenter::logAlert(const Alert& alert) {
    kivoLog(QStringLiteral("Alert: \"%1\" \"%2\" buttons: %3")
                .arg(alert.messageText, alert.informativeText, alert.buttons().join(" | ")));
}

namespace {
void logAnswer(const Alert& alert, int answer) {
    const QStringList buttons = alert.buttons();
    for (const QString& title : buttons)
        if (alert.answerForButton(title) == answer)
            kivoLog(QStringLiteral("Alert answered: %1").arg(title));
}
} // namespace

int UnattendedAlertPresenter::runModal(const Alert& alert) {
    logAlert(alert);
    int answer = AlertDefaultReturn;
    QEventLoop loop;
    // A remote press ends the loop early with its answer; otherwise the 500 ms timer quits it and
    // the default stands.
    const int token = wentUp(alert, [&answer, &loop](int a) {
        answer = a;
        loop.quit();
    });
    // The timer is tied to the loop, so it cannot fire after this call returns.
    QTimer::singleShot(kUnattendedDelayMs, &loop, &QEventLoop::quit);
    loop.exec();
    wentDown(token);
    logAnswer(alert, answer);
    return answer;
}

void UnattendedAlertPresenter::beginSheet(const Alert& alert, QWidget* window,
                                          std::function<void(int)> done) {
    logAlert(alert);
    // Answered once: by the timer, or earlier by remote operation.
    auto* timer = new QTimer(context());
    // 0 marks the sheet as finished, so whichever of timer, remote press or window closing comes
    // second does nothing.
    auto token = std::make_shared<int>(0);
    auto answer = [this, alert, timer, token, done = std::move(done)](int a) {
        if (!*token)
            return;
        wentDown(std::exchange(*token, 0));
        timer->deleteLater();
        logAnswer(alert, a);
        done(a);
    };
    *token = wentUp(alert, answer);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [answer] { answer(AlertDefaultReturn); });
    timer->start(kUnattendedDelayMs);
    if (window)
        QObject::connect(window, &QObject::destroyed, timer, [this, timer, token] {
            if (*token)
                wentDown(std::exchange(*token, 0), false);
            timer->deleteLater();
        });
}

void UnattendedAlertPresenter::beep() {
    kivoLog("Beep");
}

// ---- Scripted ----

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
    auto token = std::make_shared<int>(0);
    auto answer = [this, token, done = std::move(done)](int a) {
        if (!*token)
            return;
        wentDown(std::exchange(*token, 0));
        done(a);
    };
    *token = wentUp(alert, answer);
    // A held sheet stays up until a test answers it through answerAlertUp.
    if (holdSheets)
        return;
    const int scripted = nextAnswer();
    // Answered on the next turn of the event loop, not inside beginSheet, so showNextPresented
    // sees the sheet up first.
    QTimer::singleShot(0, context(), [answer, scripted] { answer(scripted); });
}
