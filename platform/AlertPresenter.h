#pragma once
// Every modal alert, alert sheet and beep of the program goes through an AlertPresenter.
// Answers: 1 for the default button, 0 for the alternate, -1 for the other.
// The presenter keeps track of the alerts that are up, so remote operation can read and answer them.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMessageBox;
class QObject;
class QWidget;

struct Alert {
    enum class Style { Warning, Informational, Critical };
    QString messageText;
    QString informativeText;
    QString defaultButton; // empty: "OK"
    QString alternateButton;
    QString otherButton;
    Style style = Style::Warning;
    // A sheet that closes itself after this many seconds (answering its default button); 0: never.
    double autoCloseSeconds = 0;

    QStringList buttons() const;
    // The answer of the button titled so; nothing when the alert has no such button.
    std::optional<int> answerForButton(const QString& title) const;
    bool operator==(const Alert& other) const = default;
};

enum AlertAnswer { AlertDefaultReturn = 1, AlertAlternateReturn = 0, AlertOtherReturn = -1 };

class AlertPresenter {
public:
    AlertPresenter();
    virtual ~AlertPresenter();
    // Shows the alert and waits for the answer.
    virtual int runModal(const Alert& alert) = 0;
    // Shows the alert attached to a window and calls done with the answer later.
    virtual void beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) = 0;
    virtual void beep() = 0;
    // For alerts that requests from other applications raise (notifications, remote actions): never
    // waits in a nested event loop. One such alert is up at a time and the others wait their turn; an
    // identical alert up or waiting is folded into it with a count: the same request repeated, answered
    // once (only the first done gets the answer). When too many different alerts wait, a new one is
    // only logged and its done is never called.
    void presentAlert(const Alert& alert, QWidget* window = nullptr, std::function<void(int)> done = {});

    // The alert that is up (the latest when several are), nullptr when none.
    const Alert* alertUp() const;
    // How many requests the alert up stands for (repeats folded into it), 0 when none is up.
    int alertUpCount() const;
    // Presses the button titled so on the alert that is up, as a person would. False when no alert is
    // up or it has no such button.
    bool answerAlertUp(const QString& buttonTitle);

    // The program's presenter: unattended when KIVO_UNATTENDED=1, otherwise on screen.
    static AlertPresenter& shared();
    static void setShared(AlertPresenter* presenter);
    static bool unattendedRequested();

    static constexpr std::size_t kMaxWaitingAlerts = 50;

protected:
    // Subclasses report each alert they put up: press answers it as if a person pressed the button
    // with that answer; showCount shows how many requests it stands for. Answers a token for wentDown.
    int wentUp(const Alert& alert, std::function<void(int answer)> press,
               std::function<void(int count)> showCount = {});
    // answered: false when the alert went away unanswered (its window closed).
    void wentDown(int token, bool answered = true);
    // Owner of the presenter's timers, so none fires after the presenter is gone.
    QObject* context() const { return m_context.get(); }

private:
    struct Up {
        int token;
        Alert alert;
        std::function<void(int)> press;
        std::function<void(int)> showCount;
        int count = 1;
    };
    struct Waiting {
        Alert alert;
        QPointer<QWidget> window;
        std::function<void(int)> done;
        int token = 0; // of the alert up for it, 0 while it waits
        int count = 1;
    };
    void showNextPresented();
    void presentedAnswered(int token, int answer);
    Up* upWithToken(int token);

    std::unique_ptr<QObject> m_context;
    std::vector<Up> m_up;
    std::deque<Waiting> m_presented; // the first one is up once its token is set
    int m_nextToken = 1;
};

// Message boxes on screen; sheets are window-modal.
class QtAlertPresenter : public AlertPresenter {
public:
    ~QtAlertPresenter() override;
    int runModal(const Alert& alert) override;
    void beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) override;
    void beep() override;

private:
    std::vector<QPointer<QMessageBox>> m_sheets;
};

// No person present: logs each alert and answers its default button half a second later.
class UnattendedAlertPresenter : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
    void beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) override;
    void beep() override;
    static void logAlert(const Alert& alert);
};

// For tests: records what was shown and answers from a queue (the default button when it is empty).
// Sheets are answered on the next turn of the event loop, or, with holdSheets, stay up until
// answerAlertUp presses one of their buttons.
class ScriptedAlertPresenter : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
    void beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) override;
    void beep() override { ++beeps; }

    void queueAnswer(int answer) { answers.push_back(answer); }
    std::vector<Alert> shown;
    std::deque<int> answers;
    int beeps = 0;
    bool holdSheets = false;

private:
    int nextAnswer();
};
