#include "gui/import/NetBoxView.h"

#include "core/import/NetBoxForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kOrange(255, 149, 0);

QCheckBox* checkBox(const QString& text, const char* name)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLineEdit* lineEdit(const QString& placeholder, const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Sets a field's text only when it differs, so that the cursor stays while the user types.
void showText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

NetBoxView::NetBoxView(NetBoxForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(&form)
{
    setObjectName(QStringLiteral("netboxView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Import from NetBox"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);

    auto* fields = new QFormLayout;
    m_address = lineEdit(QStringLiteral("https://netbox.example.com"), "netboxAddress");
    m_token = lineEdit(QStringLiteral("Read-only is enough"), "netboxToken");
    m_token->setEchoMode(QLineEdit::Password);
    m_username = lineEdit(QStringLiteral("Optional — e.g. admin"), "netboxUsername");
    m_vms = checkBox(QStringLiteral("Include virtual machines"), "netboxVMs");
    m_activeOnly = checkBox(QStringLiteral("Only devices with status Active"), "netboxActiveOnly");
    m_insecure = checkBox(QStringLiteral("Allow a self-signed certificate"), "netboxInsecure");
    fields->addRow(QStringLiteral("NetBox address"), m_address);
    fields->addRow(QStringLiteral("API token"), m_token);
    fields->addRow(QStringLiteral("Username for the sessions"), m_username);
    fields->addRow(QString(), m_vms);
    fields->addRow(QString(), m_activeOnly);
    fields->addRow(QString(), m_insecure);
    m_plainWarning = new QLabel(NetBoxForm::unencryptedText);
    m_plainWarning->setObjectName(QStringLiteral("netboxPlainWarning"));
    QPalette warning = m_plainWarning->palette();
    warning.setColor(QPalette::WindowText, kOrange);
    m_plainWarning->setPalette(warning);
    m_plainHTTP = checkBox(QStringLiteral("Send over plain HTTP"), "netboxPlainHTTP");
    fields->addRow(QString(), m_plainWarning);
    fields->addRow(QString(), m_plainHTTP);
    column->addLayout(fields);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("netboxStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_status);
    column->addStretch();

    auto* buttons = new QHBoxLayout;
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("netboxBusy"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumWidth(120);
    buttons->addWidget(m_busy);
    buttons->addStretch();
    auto* back = new QPushButton(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("netboxBack"));
    back->setAutoDefault(false);
    buttons->addWidget(back);
    m_read = new QPushButton(QStringLiteral("Read Devices"));
    m_read->setObjectName(QStringLiteral("netboxRead"));
    m_read->setDefault(true);
    buttons->addWidget(m_read);
    column->addLayout(buttons);

    connect(m_address, &QLineEdit::textEdited, &form, &NetBoxForm::setAddress);
    connect(m_address, &QLineEdit::editingFinished, &form, &NetBoxForm::lookUpToken);
    connect(m_token, &QLineEdit::textEdited, &form, &NetBoxForm::setToken);
    connect(m_username, &QLineEdit::textEdited, &form, &NetBoxForm::setUsername);
    connect(m_vms, &QCheckBox::toggled, &form, &NetBoxForm::setVMs);
    connect(m_activeOnly, &QCheckBox::toggled, &form, &NetBoxForm::setActiveOnly);
    connect(m_insecure, &QCheckBox::toggled, &form, &NetBoxForm::setInsecure);
    connect(m_plainHTTP, &QCheckBox::toggled, &form, &NetBoxForm::setPlainHTTPAllowed);
    connect(back, &QPushButton::clicked, &form, &NetBoxForm::back);
    connect(m_read, &QPushButton::clicked, &form, &NetBoxForm::readDevices);
    connect(&form, &NetBoxForm::changed, this, &NetBoxView::refresh);
    refresh();
}

void NetBoxView::refresh()
{
    if (!m_form)
        return;
    const NetBoxForm& form = *m_form;
    showText(m_address, form.address());
    showText(m_token, form.token());
    showText(m_username, form.username());
    const auto tick = [](QCheckBox* box, bool on) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    };
    tick(m_vms, form.vms());
    tick(m_activeOnly, form.activeOnly());
    tick(m_insecure, form.insecure());
    tick(m_plainHTTP, form.plainHTTPAllowed());
    m_plainWarning->setVisible(form.needsPlainHTTPConsent());
    m_plainHTTP->setVisible(form.needsPlainHTTPConsent());
    m_status->setText(form.status());
    m_busy->setVisible(form.busy());
    m_read->setEnabled(form.canRead());
    if (form.certificateQuestion() && !m_question)
        askAboutCertificate();
}

void NetBoxView::askAboutCertificate()
{
    const NetBoxClient::UntrustedCertificate& c = *m_form->certificateQuestion();
    QString text = c.changed
        ? NetBoxForm::changedText + u'\n'
        : QStringLiteral("Nobody this computer trusts signed the certificate of %1.\n").arg(c.hostPort);
    text += QStringLiteral(
                "\nCertificate: %1\nSHA-256 fingerprint:\n%2\n\nTrust it only if this is the fingerprint of "
                "your NetBox’s certificate.")
                .arg(c.subject.isEmpty() ? QStringLiteral("(no name)") : c.subject, c.fingerprint);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("NetBox certificate"), text,
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("netboxCertificateQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* trust = box->addButton(QStringLiteral("Trust"), QMessageBox::AcceptRole);
    trust->setObjectName(QStringLiteral("netboxTrust"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, trust] {
        m_question = nullptr;
        if (!m_form)
            return;
        if (box->clickedButton() == trust)
            m_form->trustCertificate();
        else
            m_form->declineCertificate();
    });
    m_question = box;
    box->open();
}
