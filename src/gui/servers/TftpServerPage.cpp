#include "gui/servers/TftpServerPage.h"

#include "core/servers/ServersModel.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/NumberField.h"
#include "gui/servers/MiddleElidedLabel.h"
#include "gui/servers/ServerStatusPill.h"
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

    auto* status = new QGroupBox(this);
    auto* statusLines = new QVBoxLayout(status);
    auto* statusRow = new QHBoxLayout;
    m_pill = new ServerStatusPill(tr("TFTP server"), status);
    m_startStop = new QPushButton(status);
    m_startStop->setObjectName(QStringLiteral("tftpStartStop"));
    statusRow->addWidget(m_pill);
    statusRow->addStretch();
    statusRow->addWidget(m_startStop);
    statusLines->addLayout(statusRow);
    m_hint = editorNote(status);
    m_hint->setObjectName(QStringLiteral("tftpHint"));
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    statusLines->addWidget(m_hint);
    column->addWidget(status);
    connect(m_startStop, &QPushButton::clicked, this, [this] {
        if (m_model.tftpRunning())
            m_model.stopTFTP();
        else
            m_window.runReportingError([this] { return m_model.startTFTP(); });
    });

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
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) {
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
        tftp.port = qint64(value);
        m_model.setTftp(tftp);
    });

    m_allowUpload
        = new QCheckBox(tr("Allow uploads (devices can copy files to this computer)"), m_settingsBox);
    m_allowUpload->setObjectName(QStringLiteral("tftpAllowUpload"));
    settings->addRow(m_allowUpload);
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
    followSettings();
    followRunning();
}

void TftpServerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followRunning();
}

void TftpServerPage::followRunning()
{
    const bool running = m_model.tftpRunning();
    m_pill->setRunning(running);
    if (running)
        stopButtonLabel(m_startStop);
    else
        startButtonLabel(m_startStop, tr("Start TFTP Server"));
    m_hint->setVisible(running);
    if (running) {
        const auto& addresses = m_window.services().addresses;
        m_hint->setText(ServersModel::copyHint(QStringLiteral("tftp://"),
                                               addresses ? addresses() : ServersModel::interfaceAddresses()));
    }
    m_settingsBox->setEnabled(!running);
}

void TftpServerPage::followSettings()
{
    const auto tftp = m_model.tftp();
    m_folder->setFullText(tftp.folder);
    if (!m_address->hasFocus() && m_address->text() != tftp.address)
        m_address->setText(tftp.address);
    m_port->setValue(double(tftp.port));
    const QSignalBlocker quietUpload(m_allowUpload);
    m_allowUpload->setChecked(tftp.allowUpload);
    const QSignalBlocker quietOverwrite(m_allowOverwrite);
    m_allowOverwrite->setChecked(tftp.allowOverwrite);
}

void TftpServerPage::chooseFolder()
{
    const QString folder = m_window.services().chooseFolder(this, {});
    if (folder.isEmpty())
        return;
    auto tftp = m_model.tftp();
    tftp.folder = folder;
    m_model.setTftp(tftp);
}

void TftpServerPage::openFolder()
{
    if (m_window.services().openFolder)
        m_window.services().openFolder(QUrl::fromLocalFile(m_model.tftp().folder));
}
