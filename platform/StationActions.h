#pragma once
// The actions a station offers to remote operation (foot switches, a phone, the point-of-sale system,
// whole-program tests) and the state it reports. The station fills the table with the same functions
// its buttons call; the application exports the table on the session bus.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class StationActions {
public:
    using Action = std::function<void()>;

    void add(const QString& name, Action action) { m_actions[name] = std::move(action); }
    // Runs the action named so (on the caller's thread, which is the main thread); false when the
    // station has no such action.
    bool trigger(const QString& name) const {
        const auto it = m_actions.find(name);
        if (it == m_actions.end())
            return false;
        it->second();
        return true;
    }
    QStringList names() const {
        QStringList list;
        for (const auto& [name, action] : m_actions)
            list << name;
        return list;
    }
    // The station's own fields of its reported state ("mode" and "sheet" are added by the exporter).
    void setStateProvider(std::function<QJsonObject()> provider) { m_state = std::move(provider); }
    QJsonObject state() const { return m_state ? m_state() : QJsonObject{}; }

private:
    std::map<QString, Action> m_actions;
    std::function<QJsonObject()> m_state;
};
