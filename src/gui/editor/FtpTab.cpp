/*
 * Edits the FTP settings of a session: how the connection is secured, how the user logs on, how
 * many connections are used and how the server's names and times are read. Most controls write one
 * field of the working copy through the model's edit call, but encryption has its own model call.
 * After a change, sessionChanged runs refresh, which shows the settings and decides which warning
 * and rows are visible.
 */
#include "gui/editor/FtpTab.h"

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/EditorControls.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/NumberField.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

using Encryption = FTPClientSettings::Encryption;
using Logon = FTPClientSettings::Logon;
using Charset = FTPClientSettings::Charset;

FtpTab::FtpTab(SessionEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    QFormLayout* form = addEditorSection(this, QStringLiteral("Security"));
    m_encryption
        = enumPicker<Encryption>(this, QStringLiteral("ftpEncryptionPicker"),
                                 {{Encryption::explicitIfAvailable, "Use explicit FTP over TLS if available"},
                                  {Encryption::explicit_, "Require explicit FTP over TLS"},
                                  {Encryption::implicit, "Require implicit FTP over TLS"},
                                  {Encryption::plain, "Only use plain FTP (insecure)"}},
                                 [this](Encryption encryption) { m_model.setFTPEncryption(encryption); });
    form->addRow(QStringLiteral("Encryption"), m_encryption);
    // The text is fixed, and refresh merely shows or hides the label according to the chosen
    // encryption.
    m_plainWarning = editorWarning(
        this,
        QStringLiteral(
            "Plain FTP sends your password and files unencrypted. Use it only on trusted networks."));
    m_plainWarning->setObjectName(QStringLiteral("plainFTPWarning"));
    form->addRow(m_plainWarning);
    m_logon = enumPicker<Logon>(
        this, QStringLiteral("ftpLogonPicker"),
        {{Logon::normal, "Normal"}, {Logon::ask, "Ask for password"}, {Logon::anonymous, "Anonymous"}},
        [this](Logon logon) { m_model.edit([&](Session& s) { s.ftp.logon = logon; }); });
    form->addRow(QStringLiteral("Logon type"), m_logon);

    // Kept in a member, unlike the other two sections, because refresh needs the form to hide
    // single rows.
    m_transfers = addEditorSection(this, QStringLiteral("Transfers"));
    m_limit = toggle(this, QStringLiteral("limitConnectionsToggle"),
                     QStringLiteral("Limit number of simultaneous connections"),
                     [this](bool on) { m_model.edit([&](Session& s) { s.ftp.limitConnections = on; }); });
    m_transfers->addRow(m_limit);
    // The user can step from 1 to 10 by ones. Zero can't be chosen here; having no limit is
    // expressed by the toggle above.
    m_maxConnections
        = stepper(this, QStringLiteral("maxConnectionsStepper"), 1, 10, 1, QString(),
                  [this](int n) { m_model.edit([&](Session& s) { s.ftp.maxConnections = n; }); });
    m_transfers->addRow(QStringLiteral("Maximum connections:"), m_maxConnections);
    m_limitNote = editorNote(
        this,
        QStringLiteral(
            "1 = browsing and transfers share one connection, for servers that allow only one login."));
    m_transfers->addRow(m_limitNote);

    form = addEditorSection(this, QStringLiteral("Server"));
    m_charset = enumPicker<Charset>(
        this, QStringLiteral("ftpCharsetPicker"),
        {{Charset::auto_, "Autodetect (UTF-8 when the server supports it)"},
         {Charset::utf8, "Force UTF-8"},
         {Charset::latin1, "Western (ISO-8859-1)"}},
        [this](Charset charset) { m_model.edit([&](Session& s) { s.ftp.charset = charset; }); });
    form->addRow(QStringLiteral("Character set"), m_charset);
    // The decimal kind lets an offset include part of an hour, such as 5.5, and the value is
    // passed on without a cast to int.
    m_timeOffset = new NumberField(this, NumberField::Kind::decimal);
    m_timeOffset->setObjectName(QStringLiteral("timeOffsetField"));
    connect(m_timeOffset, &NumberField::valueEdited, this,
            [this](double hours) { m_model.edit([&](Session& s) { s.ftp.timeOffset = hours; }); });
    form->addRow(QStringLiteral("Adjust server time (hours)"), m_timeOffset);
    form->addRow(
        editorNote(this, QStringLiteral("For servers in another time zone, so file times show correctly.")));
    column->addStretch(1);

    connect(&m_model, &SessionEditorModel::sessionChanged, this, &FtpTab::refresh);
    // Fills the controls and sets the first visibility of the warning and the limit rows, so it
    // has to follow their creation.
    refresh();
}

void FtpTab::refresh()
{
    const FTPClientSettings& ftp = m_model.session().ftp;
    selectValue(m_encryption, ftp.encryption);
    // Follows the stored setting, not the click, so a session that already uses plain FTP shows
    // the warning as soon as the tab is built.
    m_plainWarning->setVisible(ftp.encryption == Encryption::plain);
    selectValue(m_logon, ftp.logon);
    showChecked(m_limit, ftp.limitConnections);
    // Off keeps the number for the next time it is on.
    m_transfers->setRowVisible(m_maxConnections, ftp.limitConnections);
    // The note explains the number above, so both rows share one condition: with the limit off,
    // the stepper, its label and this note all disappear.
    m_transfers->setRowVisible(m_limitNote, ftp.limitConnections);
    // Set even while the row is hidden: with a stored 3 and the limit off, turning it on brings
    // the row back showing 3.
    m_maxConnections->showValue(ftp.maxConnections);
    selectValue(m_charset, ftp.charset);
    m_timeOffset->setValue(ftp.timeOffset);
}
