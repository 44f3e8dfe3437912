/*
 * Edits the remote desktop settings of the session held by the model. A user's change goes through
 * editDisplay into the model's working copy; when the model reports sessionChanged, refresh reads
 * the settings back and shows them in the controls. Changes made elsewhere in the editor reach
 * this tab by the same path.
 */
#include "gui/editor/DisplayTab.h"

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/EditorControls.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/NumberField.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DisplayTab::DisplayTab(SessionEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Must be installed before addEditorSection is called, since that adds its box to the page's
    // layout.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Narrows a session edit to its rdp part. The handlers below copy this lambda, which captures
    // just `this`, so they stay valid after the constructor ends. The changes they pass in capture
    // by reference and have to run before the call returns.
    const auto editDisplay = [this](const std::function<void(RemoteDesktopSettings&)>& change) {
        m_model.edit([&](Session& s) { change(s.rdp); });
    };

    m_form = addEditorSection(this, QString());
    m_domain = textField(this, QStringLiteral("domainField"), QString(), [editDisplay](const QString& text) {
        editDisplay([&](RemoteDesktopSettings& d) { d.domain = text; });
    });
    m_form->addRow(QStringLiteral("Domain"), m_domain);
    m_fullScreen = toggle(
        this, QStringLiteral("fullScreenToggle"), QStringLiteral("Full screen"),
        [editDisplay](bool on) { editDisplay([&](RemoteDesktopSettings& d) { d.fullScreen = on; }); });
    m_form->addRow(m_fullScreen);

    m_sizeRow = new QWidget(this);
    auto* size = new QHBoxLayout(m_sizeRow);
    size->setContentsMargins(0, 0, 0, 0);
    m_width = new NumberField(m_sizeRow);
    m_width->setObjectName(QStringLiteral("widthField"));
    connect(m_width, &NumberField::valueEdited, this, [editDisplay](double width) {
        // The field reports a double and the cast drops any fraction: 1280.7 is stored as 1280.
        editDisplay([&](RemoteDesktopSettings& d) { d.width = int(width); });
    });
    m_height = new NumberField(m_sizeRow);
    m_height->setObjectName(QStringLiteral("heightField"));
    connect(m_height, &NumberField::valueEdited, this, [editDisplay](double height) {
        editDisplay([&](RemoteDesktopSettings& d) { d.height = int(height); });
    });
    size->addWidget(m_width);
    size->addWidget(new QLabel(QStringLiteral("×"), m_sizeRow));
    size->addWidget(new QLabel(QStringLiteral("Height"), m_sizeRow));
    size->addWidget(m_height);
    m_form->addRow(QStringLiteral("Width"), m_sizeRow);

    m_multiMonitor = toggle(
        this, QStringLiteral("multiMonitorToggle"), QStringLiteral("Use all monitors"),
        [editDisplay](bool on) { editDisplay([&](RemoteDesktopSettings& d) { d.multiMonitor = on; }); });
    m_form->addRow(m_multiMonitor);
    m_clipboard = toggle(
        this, QStringLiteral("shareClipboardToggle"), QStringLiteral("Share clipboard"),
        [editDisplay](bool on) { editDisplay([&](RemoteDesktopSettings& d) { d.redirectClipboard = on; }); });
    m_form->addRow(m_clipboard);
    m_drives = toggle(
        this, QStringLiteral("shareDrivesToggle"), QStringLiteral("Share local drives"),
        [editDisplay](bool on) { editDisplay([&](RemoteDesktopSettings& d) { d.redirectDrives = on; }); });
    m_form->addRow(m_drives);
    column->addStretch(1);

    connect(&m_model, &SessionEditorModel::sessionChanged, this, &DisplayTab::refresh);
    // Comes last because refresh dereferences the controls built above.
    refresh();
}

void DisplayTab::refresh()
{
    const RemoteDesktopSettings& d = m_model.session().rdp;
    // An equal text is left alone, so the cursor stays where it is while the user types here.
    showText(m_domain, d.domain);
    showChecked(m_fullScreen, d.fullScreen);
    // Works on the whole form row, so the "Width" label goes and comes back together with the two
    // fields.
    m_form->setRowVisible(m_sizeRow, !d.fullScreen);
    m_width->setValue(d.width);
    m_height->setValue(d.height);
    showChecked(m_multiMonitor, d.multiMonitor);
    showChecked(m_clipboard, d.redirectClipboard);
    showChecked(m_drives, d.redirectDrives);
}
