/*
 * Loads a layout panel on first use, binds its controls to the preferences and routes each tagged
 * button click to the callback given by the latest beginSheet. beginSheet also records the
 * controller in a process-wide list ordered by when sheets were begun; sheetUp searches that list
 * from the newest end for one still visible, and the destructor removes the controller again.
 */
#include "platform/SheetController.h"

#include "platform/AlertPresenter.h"
#include "platform/Defaults.h"
#include "platform/DefaultsBindings.h"
#include "platform/LayoutLoader.h"
#include "platform/Log.h"

#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
// Sheets in the order they were last begun.
std::vector<SheetController*>& begunSheets() {
    static std::vector<SheetController*> sheets;
    return sheets;
}
} // namespace

SheetController::SheetController(const QString& layoutName, const Services& services, QObject* parent)
    : QObject(parent), m_layoutName(layoutName), m_services(services) {}

SheetController::~SheetController() {
    // Removing this first keeps sheetUp from reaching a destroyed controller; m_panel is a
    // QPointer, so a panel that its window already deleted is null and the delete does nothing.
    std::erase(begunSheets(), this);
    delete m_panel.data();
}

QWidget* SheetController::panel() {
    if (!m_panel) {
        m_panel = LayoutLoader::load(m_layoutName);
        if (!m_panel)
            return nullptr;
        if (m_services.defaults)
            DefaultsBindings::bindControls(*m_services.defaults, m_panel);
        for (QPushButton* button : m_panel->findChildren<QPushButton*>()) {
            // The tag is read once, when the button is connected; a button without the property
            // reports 0.
            const int tag = button->property("tag").toInt();
            connect(button, &QPushButton::clicked, this, [this, tag] {
                if (m_buttonHit)
                    m_buttonHit(tag);
            });
        }
    }
    return m_panel;
}

void SheetController::beginSheet(QWidget* window, std::function<void(int tag)> buttonHit) {
    QWidget* sheet = panel();
    if (!sheet)
        return;
    m_buttonHit = std::move(buttonHit);
    // Erase before push, so a sheet begun again moves to the newest end instead of appearing
    // twice.
    std::erase(begunSheets(), this);
    begunSheets().push_back(this);
    if (window && sheet->parentWidget() != window) {
        sheet->setParent(window, Qt::Sheet | Qt::Dialog);
    }
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    sheet->raise();
    if (AlertPresenter::unattendedRequested()) {
        kivoLog(QStringLiteral("Sheet: %1").arg(m_layoutName));
        // A sheet ended within the half second is left alone; otherwise the first default button
        // found is clicked.
        QTimer::singleShot(500, this, [this] {
            if (!isVisible())
                return;
            for (QPushButton* button : m_panel->findChildren<QPushButton*>())
                if (button->isDefault()) {
                    kivoLog(QStringLiteral("Sheet answered: %1").arg(button->text()));
                    button->click();
                    return;
                }
        });
    }
}

void SheetController::endSheet() {
    // Only hides: the panel, the callback and the list entry stay, and sheetUp skips the sheet
    // because it is not visible.
    if (m_panel)
        m_panel->hide();
}

void SheetController::pressButtonWithTag(int tag) {
    if (!m_panel)
        return;
    for (QPushButton* button : m_panel->findChildren<QPushButton*>())
        if (button->property("tag").toInt() == tag) {
            button->click();
            return;
        }
}

QPushButton* SheetController::buttonTitled(const QString& title) const {
    if (!m_panel)
        return nullptr;
    for (QPushButton* button : m_panel->findChildren<QPushButton*>())
        if (button->text() == title && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

SheetController* SheetController::sheetUp() {
    const auto& sheets = begunSheets();
    const auto up =
        std::find_if(sheets.rbegin(), sheets.rend(), [](SheetController* s) { return s->isVisible(); });
    return up == sheets.rend() ? nullptr : *up;
}
