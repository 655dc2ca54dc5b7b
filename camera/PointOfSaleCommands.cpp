/*
 * Fills the action table in the order of add calls and looks an action up there ignoring case, so
 * the first matching entry wins. Unmatched actions go to the fallback handler when one is set.
 */
#include "camera/PointOfSaleCommands.h"

void PointOfSaleCommands::add(std::initializer_list<const char*> actions, Handler handler) {
    for (const char* action : actions)
        m_table.emplace_back(QString::fromLatin1(action), handler);
}

bool PointOfSaleCommands::run(const QString& action, const Notification& note) const {
    for (const auto& [name, handler] : m_table)
        if (action.compare(name, Qt::CaseInsensitive) == 0) {
            handler(action, note);
            return true;
        }
    // With no fallback set, an unknown action runs nothing and reports false.
    if (!m_otherwise)
        return false;
    m_otherwise(action, note);
    return true;
}
