/*
 * Edits the two start folders of a file transfer session. Typed text goes straight into the
 * model's working copy, while a folder picked in the panel goes through localFolderChosen, so the
 * model decides what to do with it. Either way sessionChanged leads to refresh, which shows both
 * paths and the model's note again.
 */
#include "gui/editor/FoldersTab.h"

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/EditorControls.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/FileChoosers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The choosers are kept by reference, so they must outlive the tab.
FoldersTab::FoldersTab(SessionEditorModel& model, const FileChoosers& choosers, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_choosers(choosers)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    QFormLayout* form = addEditorSection(this, QStringLiteral("Start in"));
    m_remote = textField(
        this, QStringLiteral("serverFolderField"), QStringLiteral("Home folder"),
        [this](const QString& text) { m_model.edit([&](Session& s) { s.sftpRemotePath = text; }); });
    m_remote->setToolTip(
        QStringLiteral("Folder to open on the server, e.g. /var/log. Leave empty for your home folder."));
    form->addRow(QStringLiteral("Server folder"), m_remote);

    auto* localRow = new QWidget(this);
    auto* line = new QHBoxLayout(localRow);
    line->setContentsMargins(0, 0, 0, 0);
    m_local = textField(
        localRow, QStringLiteral("localFolderField"), QStringLiteral("~ (your home folder)"),
        [this](const QString& text) { m_model.edit([&](Session& s) { s.sftpLocalPath = text; }); });
    auto* choose = new QPushButton(QStringLiteral("Choose…"), localRow);
    choose->setObjectName(QStringLiteral("chooseLocalFolderButton"));
    // Inside a dialog, Enter pressed in a text field could otherwise trigger this button and open
    // the panel.
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, [this] {
        // An unset chooser is passed on as an empty text, the same as a cancelled panel. The panel
        // is given the whole window as its parent, not just this tab.
        m_model.localFolderChosen(m_choosers.folder ? m_choosers.folder(window()) : QString());
    });
    line->addWidget(m_local, 1);
    line->addWidget(choose);
    form->addRow(QStringLiteral("Local folder"), localRow);

    m_note = editorNote(this);
    m_note->setObjectName(QStringLiteral("foldersNote"));
    column->addWidget(m_note);
    column->addStretch(1);

    connect(&m_model, &SessionEditorModel::sessionChanged, this, &FoldersTab::refresh);
    refresh();
}

void FoldersTab::refresh()
{
    const Session& s = m_model.session();
    showText(m_remote, s.sftpRemotePath);
    showText(m_local, s.sftpLocalPath);
    // The wording belongs to the model and is fetched on each refresh, so it follows the session.
    m_note->setText(m_model.foldersNote());
}
