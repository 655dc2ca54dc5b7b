#pragma once
// Every modal alert, alert sheet and beep of the program goes through an AlertPresenter.
// Answers: 1 for the default button, 0 for the alternate, -1 for the other.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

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
};

enum AlertAnswer { AlertDefaultReturn = 1, AlertAlternateReturn = 0, AlertOtherReturn = -1 };

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert and waits for the answer.
    virtual int runModal(const Alert& alert) = 0;
    // Shows the alert attached to a window and calls done with the answer later.
    virtual void beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) = 0;
    virtual void beep() = 0;
    // For alerts that requests from other applications raise (notifications, remote actions): never
    // waits in a nested event loop, and an identical alert still up is folded into it with a count.
    // done, when given, gets the answer.
    virtual void presentAlert(const Alert& alert, QWidget* window = nullptr,
                              std::function<void(int)> done = {});

    // The program's presenter: unattended when KIVO_UNATTENDED=1, otherwise on screen.
    static AlertPresenter& shared();
    static void setShared(AlertPresenter* presenter);
    static bool unattendedRequested();
};

// Message boxes on screen; sheets are window-modal.
class QtAlertPresenter : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
    void beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) override;
    void beep() override;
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
// Sheets are answered on the next turn of the event loop.
class ScriptedAlertPresenter : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
    void beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> done) override;
    void beep() override { ++beeps; }

    void queueAnswer(int answer) { answers.push_back(answer); }
    std::vector<Alert> shown;
    std::deque<int> answers;
    int beeps = 0;

private:
    int nextAnswer();
};
