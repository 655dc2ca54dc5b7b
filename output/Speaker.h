#pragma once
// Speaks short announcements with the system's default voice (Qt TextToSpeech). Without a speech
// engine or a sound device it logs that once and stays silent.
#include <QObject>
#include <QString>
#include <memory>

class QTextToSpeech;

class Speaker : public QObject {
    Q_OBJECT
public:
    explicit Speaker(QObject* parent = nullptr);
    ~Speaker() override;
    // Main thread only.
    void say(const QString& text);

private:
    bool m_tried = false;
    QTextToSpeech* m_speech = nullptr;
};
