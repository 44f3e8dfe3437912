/*
 * Lays out the login, host key and connection settings of an SSH session in three groups. Each
 * control gets a callback that writes one field through the model's `edit`, and `sessionChanged`
 * runs `refresh`, which shows the stored values again. The key file has a second way in: the
 * Choose button hands the picked path to the model's `keyFileChosen` instead of editing the field
 * itself.
 */
#include "gui/editor/SshTab.h"

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/EditorControls.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/FileChoosers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

SshTab::SshTab(SessionEditorModel& model, const FileChoosers& choosers, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_choosers(choosers)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    QFormLayout* form = addEditorSection(this, QStringLiteral("Authentication"));
    // The inner lambda holds the new value by reference, here and in the callbacks below, so the
    // model must apply an edit before `edit` returns.
    m_method = enumPicker<SSHAuthMethod>(
        this, QStringLiteral("authMethodPicker"),
        {{SSHAuthMethod::auto_, "Automatic (key, agent, then password)"},
         {SSHAuthMethod::password, "Password"},
         {SSHAuthMethod::publicKey, "Public Key"},
         {SSHAuthMethod::keyboardInteractive, "Keyboard Interactive"}},
        [this](SSHAuthMethod method) { m_model.edit([&](Session& s) { s.auth = method; }); });
    form->addRow(QStringLiteral("Method"), m_method);

    auto* keyRow = new QWidget(this);
    auto* keyLine = new QHBoxLayout(keyRow);
    keyLine->setContentsMargins(0, 0, 0, 0);
    m_keyFile = textField(
        keyRow, QStringLiteral("keyFileField"), QStringLiteral("~/.ssh/id_ed25519"),
        [this](const QString& text) { m_model.edit([&](Session& s) { s.identityFile = text; }); });
    auto* choose = new QPushButton(QStringLiteral("Choose…"), keyRow);
    choose->setObjectName(QStringLiteral("chooseKeyFileButton"));
    // Keeps Return, pressed while this button has the focus, for the dialog's default button.
    choose->setAutoDefault(false);
    choose->setToolTip(QStringLiteral("Pick a private key file, usually in ~/.ssh"));
    // The chooser is looked up at the click, so one that was set after the tab was built is used.
    // Without a chooser the model gets an empty path. `window()` makes the panel belong to the
    // dialog, not to this page.
    connect(choose, &QPushButton::clicked, this,
            [this] { m_model.keyFileChosen(m_choosers.keyFile ? m_choosers.keyFile(window()) : QString()); });
    keyLine->addWidget(m_keyFile, 1);
    keyLine->addWidget(choose);
    form->addRow(QStringLiteral("Private key file"), keyRow);
    form->addRow(editorNote(
        this, QStringLiteral("Leave the key file empty to use ssh-agent and your default keys in ~/.ssh.")));

    // `form` now points to the new section, and the rows added from here on land there.
    form = addEditorSection(this, QStringLiteral("Host Key"));
    m_verification = enumPicker<HostKeyPolicy>(
        this, QStringLiteral("hostKeyPicker"),
        {{HostKeyPolicy::ask, "Ask when unknown or changed"},
         {HostKeyPolicy::acceptNew, "Accept new keys automatically"},
         {HostKeyPolicy::off, "Don't check (insecure)"}},
        [this](HostKeyPolicy policy) { m_model.edit([&](Session& s) { s.hostKeyPolicy = policy; }); });
    form->addRow(QStringLiteral("Verification"), m_verification);

    form = addEditorSection(this, QStringLiteral("Connection"));
    m_keepAlive
        = stepper(this, QStringLiteral("keepAliveStepper"), 0, 600, 15, QStringLiteral(" s"),
                  [this](int seconds) { m_model.edit([&](Session& s) { s.keepAliveSeconds = seconds; }); });
    // A spin box shows this text in place of the number at its minimum, so 0 reads "off" and not
    // "0 s". The timeout below has no such text and shows its zero.
    m_keepAlive->setSpecialValueText(QStringLiteral("off"));
    form->addRow(QStringLiteral("Keep-alive every"), m_keepAlive);
    m_timeout
        = stepper(this, QStringLiteral("connectTimeoutStepper"), 0, 120, 5, QStringLiteral(" s"),
                  [this](int seconds) { m_model.edit([&](Session& s) { s.connectTimeout = seconds; }); });
    form->addRow(QStringLiteral("Connect timeout:"), m_timeout);
    m_compression = toggle(this, QStringLiteral("compressionToggle"), QStringLiteral("Compression (-C)"),
                           [this](bool on) { m_model.edit([&](Session& s) { s.compression = on; }); });
    form->addRow(m_compression);
    m_jumpHost
        = textField(this, QStringLiteral("jumpHostField"), QStringLiteral("user@bastion:22"),
                    [this](const QString& text) { m_model.edit([&](Session& s) { s.jumpHost = text; }); });
    form->addRow(QStringLiteral("Jump host (-J)"), m_jumpHost);
    // Takes up the spare height, so that the sections stay together at the top of the page.
    column->addStretch(1);

    connect(&m_model, &SessionEditorModel::sessionChanged, this, &SshTab::refresh);
    refresh();
}

void SshTab::refresh()
{
    const Session& s = m_model.session();
    selectValue(m_method, s.auth);
    showText(m_keyFile, s.identityFile);
    selectValue(m_verification, s.hostKeyPolicy);
    // A stored value beyond the stepper's limits is still shown. With 700 seconds stored, the
    // field reads 700, and one press down gives 685, which is cut to the limit of 600.
    m_keepAlive->showValue(s.keepAliveSeconds);
    m_timeout->showValue(s.connectTimeout);
    showChecked(m_compression, s.compression);
    showText(m_jumpHost, s.jumpHost);
}
