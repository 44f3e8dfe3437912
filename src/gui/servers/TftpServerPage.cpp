/*
 * Lays out the TFTP tab and keeps its controls in step with the model in both directions. An edit
 * copies the model's current settings, changes one field and hands the whole back; the model's
 * change signal then brings the stored values to the controls through followSettings(). The
 * running state takes a separate path, followRunning(), which refreshes the status head and locks
 * the settings box. Programmatic updates must not count as edits, or the two directions would feed
 * each other.
 */
#include "gui/servers/TftpServerPage.h"

#include "core/servers/ServersModel.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/NumberField.h"
#include "gui/servers/MiddleElidedLabel.h"
#include "gui/servers/ServerStatusSection.h"
#include "gui/servers/ServersView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TftpServerPage::TftpServerPage(ServersView& window, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_model(window.model())
{
    auto* column = new QVBoxLayout(this);

    // The section calls the running callback inside its own constructor, so m_model has to be set
    // by then; the initialiser list sees to that.
    m_status
        = new ServerStatusSection(window,
                                  {QStringLiteral("tftp"), tr("TFTP server"), tr("Start TFTP Server"),
                                   QStringLiteral("tftp://"), false, [this] { return m_model.tftpRunning(); },
                                   [this] { return m_model.startTFTP(); }, [this] { m_model.stopTFTP(); }},
                                  this);
    column->addWidget(m_status);

    QFormLayout* settings = addEditorSection(this, tr("Settings"), &m_settingsBox);
    m_settingsBox->setObjectName(QStringLiteral("tftpSettingsSection"));
    auto* folderRow = new QHBoxLayout;
    m_folder = new MiddleElidedLabel(m_settingsBox);
    m_folder->setObjectName(QStringLiteral("tftpFolder"));
    m_folder->setForegroundRole(QPalette::PlaceholderText);
    auto* choose = new QPushButton(tr("Choose…"), m_settingsBox);
    choose->setObjectName(QStringLiteral("tftpChooseFolder"));
    auto* open = new QPushButton(tr("Open"), m_settingsBox);
    open->setObjectName(QStringLiteral("tftpOpenFolder"));
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(choose);
    folderRow->addWidget(open);
    settings->addRow(tr("Folder"), folderRow);
    connect(choose, &QPushButton::clicked, this, &TftpServerPage::chooseFolder);
    connect(open, &QPushButton::clicked, this, &TftpServerPage::openFolder);

    m_address = new QLineEdit(m_settingsBox);
    m_address->setObjectName(QStringLiteral("tftpAddress"));
    m_address->setPlaceholderText(QStringLiteral("0.0.0.0"));
    m_address->setToolTip(tr("0.0.0.0 = every network on this computer"));
    settings->addRow(tr("Address"), m_address);
    // textEdited reports typing but not setText(), so followSettings() can fill the field without
    // writing back to the model.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Starting from the current settings keeps the fields that this control does not show; the
        // other handlers do the same.
        auto tftp = m_model.tftp();
        tftp.address = text;
        m_model.setTftp(tftp);
    });

    m_port = new NumberField(m_settingsBox);
    m_port->setObjectName(QStringLiteral("tftpPort"));
    m_port->setFixedWidth(90);
    settings->addRow(tr("Port (UDP)"), m_port);
    connect(m_port, &NumberField::valueEdited, this, [this](double value) {
        auto tftp = m_model.tftp();
        // The cast cuts off a fraction: 1069.9 becomes 1069.
        tftp.port = qint64(value);
        m_model.setTftp(tftp);
    });

    m_allowUpload
        = new QCheckBox(tr("Allow uploads (devices can copy files to this computer)"), m_settingsBox);
    m_allowUpload->setObjectName(QStringLiteral("tftpAllowUpload"));
    settings->addRow(m_allowUpload);
    // Unlike textEdited, toggled also fires for setChecked(), which is why followSettings() blocks
    // the signals of both boxes.
    connect(m_allowUpload, &QCheckBox::toggled, this, [this](bool on) {
        auto tftp = m_model.tftp();
        tftp.allowUpload = on;
        m_model.setTftp(tftp);
    });
    m_allowOverwrite = new QCheckBox(tr("Allow uploads to replace existing files"), m_settingsBox);
    m_allowOverwrite->setObjectName(QStringLiteral("tftpAllowOverwrite"));
    settings->addRow(m_allowOverwrite);
    connect(m_allowOverwrite, &QCheckBox::toggled, this, [this](bool on) {
        auto tftp = m_model.tftp();
        tftp.allowOverwrite = on;
        m_model.setTftp(tftp);
    });

    column->addWidget(editorNote(this,
                                 tr("TFTP has no passwords or encryption — run it only on trusted networks, "
                                    "and stop it when you’re done. If a firewall runs on this computer, "
                                    "allow these ports in it.")));
    column->addStretch();

    connect(&m_model, &ServersModel::tftpRunningChanged, this, &TftpServerPage::followRunning);
    connect(&m_model, &ServersModel::tftpChanged, this, &TftpServerPage::followSettings);
    // Both need all the controls above to exist. They fill the page once by hand, because the
    // signals report later changes only.
    followSettings();
    followRunning();
}

void TftpServerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The computer's addresses may have changed while the tab was hidden, so a running server's
    // hint is built again on each show.
    followRunning();
}

void TftpServerPage::followRunning()
{
    m_status->follow();
    m_settingsBox->setEnabled(!m_model.tftpRunning());
}

void TftpServerPage::followSettings()
{
    const auto tftp = m_model.tftp();
    m_folder->setFullText(tftp.folder);
    // Each keystroke is stored in the model and can come back here as a change. Leaving a focused
    // field alone keeps the cursor where the user is typing, as setText() would move it to the
    // end.
    if (!m_address->hasFocus() && m_address->text() != tftp.address)
        m_address->setText(tftp.address);
    m_port->setValue(double(tftp.port));
    // Both blockers last until the end of the function and so cover the setChecked() calls;
    // without them a changed box would write the settings again from inside this update.
    const QSignalBlocker quietUpload(m_allowUpload);
    m_allowUpload->setChecked(tftp.allowUpload);
    const QSignalBlocker quietOverwrite(m_allowOverwrite);
    m_allowOverwrite->setChecked(tftp.allowOverwrite);
}

void TftpServerPage::chooseFolder()
{
    const QString folder = m_window.services().chooseFolder(this, {});
    // An empty path leaves the stored folder as it is instead of wiping it.
    if (folder.isEmpty())
        return;
    auto tftp = m_model.tftp();
    tftp.folder = folder;
    m_model.setTftp(tftp);
}

void TftpServerPage::openFolder()
{
    // The services struct allows an empty function, and calling one would throw; ServersView fills
    // it in its constructor.
    if (m_window.services().openFolder)
        m_window.services().openFolder(QUrl::fromLocalFile(m_model.tftp().folder));
}
