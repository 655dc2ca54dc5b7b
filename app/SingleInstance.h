#pragma once
// One running program per preferences store: a second start with files hands them to the running
// one and ends. The meeting point is a local socket beside the preferences file.
#include <QObject>
#include <QStringList>
#include <functional>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& socketPath, QObject* parent = nullptr);
    static QString standardSocketPath();

    // In the second program: true when a running one took the files.
    bool handOver(const QStringList& files) const;
    // In the running program: receive files that later starts hand over.
    bool listen(std::function<void(const QStringList&)> openFiles);

private:
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
