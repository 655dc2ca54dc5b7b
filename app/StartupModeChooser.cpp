/*
 * Builds the chooser window from a layout on the first successful load and puts every radio button
 * that has a "tag" property into one button group, keyed by that tag. Clicks on the group, the
 * close button and the relaunch button are passed on as signals. Until load succeeds,
 * selectCellWithTag does nothing and selectedTag returns -1.
 */
#include "app/StartupModeChooser.h"

#include "platform/LayoutLoader.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

StartupModeChooser::StartupModeChooser(QObject* parent) : QObject(parent) {}

StartupModeChooser::~StartupModeChooser() {
    // m_window is a QPointer, so if the window was already destroyed elsewhere, data() is null and
    // the delete does nothing. The button group is a child of the window and is deleted with it.
    delete m_window.data();
}

bool StartupModeChooser::load() {
    // Later calls keep the first window, so the group and its connections are built only once.
    if (m_window)
        return true;
    m_window = LayoutLoader::load("StartupModeChooser");
    if (!m_window)
        return false;
    m_matrix = new QButtonGroup(m_window);
    for (QRadioButton* cell : m_window->findChildren<QRadioButton*>()) {
        const QVariant tag = cell->property("tag");
        // Radio buttons without a tag stay out of the group, so they never emit cellSelected and
        // selectedTag never reports them.
        if (tag.isValid())
            m_matrix->addButton(cell, tag.toInt());
    }
    connect(m_matrix, &QButtonGroup::idClicked, this, &StartupModeChooser::cellSelected);
    if (auto* close = m_window->findChild<QPushButton*>("ibCloseButton"))
        connect(close, &QPushButton::clicked, this, &StartupModeChooser::closeRequested);
    if (auto* relaunch = m_window->findChild<QPushButton*>("ibRelaunchButton"))
        connect(relaunch, &QPushButton::clicked, this, &StartupModeChooser::relaunchRequested);
    return true;
}

void StartupModeChooser::selectCellWithTag(int tag) {
    if (QAbstractButton* cell = m_matrix ? m_matrix->button(tag) : nullptr)
        cell->setChecked(true);
}

int StartupModeChooser::selectedTag() const {
    return m_matrix ? m_matrix->checkedId() : -1;
}
