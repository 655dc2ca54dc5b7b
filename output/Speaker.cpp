/*
 * Creates the speech engine on the first say and tries only once: m_tried stays set, so a missing
 * device, engine or failed start is logged once and every later say is silent.
 */
#include "output/Speaker.h"

#include "platform/Log.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTextToSpeech>

Speaker::Speaker(QObject* parent) : QObject(parent) {}

Speaker::~Speaker() = default;

void Speaker::say(const QString& text) {
    if (!m_tried) {
        m_tried = true;
        // The engine plays through the sound system; with no output device it has nowhere to speak.
        if (QMediaDevices::audioOutputs().isEmpty() || QTextToSpeech::availableEngines().isEmpty()) {
            kivoLog("No speech engine or sound output: announcements are not spoken");
        } else {
            // Parented to the speaker, so it is deleted with it.
            m_speech = new QTextToSpeech(this);
            if (m_speech->state() == QTextToSpeech::Error) {
                kivoLog("The speech engine could not start: announcements are not spoken");
                delete m_speech;
                m_speech = nullptr;
            }
        }
    }
    if (m_speech)
        m_speech->say(text);
}
