#pragma once
// The commands the point-of-sale system sends the camera station ("action" of its notification):
// a table from action to handler, the action compared ignoring case, and one handler for the
// actions the table does not know.
#include "platform/Notification.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class PointOfSaleCommands {
public:
    using Handler = std::function<void(const QString& action, const Notification& note)>;

    // The handler of these actions.
    void add(std::initializer_list<const char*> actions, Handler handler);
    // The handler of every other action.
    void setOtherwise(Handler handler) { m_otherwise = std::move(handler); }
    // Runs the action's handler; false when there is none.
    bool run(const QString& action, const Notification& note) const;

private:
    std::vector<std::pair<QString, Handler>> m_table;
    Handler m_otherwise;
};
