#include "gui/import/FailedHostsDialog.h"

#include "gui/platform/TextLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using Button = AnsibleHelpers::FailedHostsAnswer::Button;

FailedHostsDialog::FailedHostsDialog(const QString& message, const QString& informative,
                                     const QList<AnsibleHelpers::FailedHost>& hosts, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(AnsibleHelpers::alertTitle);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(message, this);
    title->setObjectName(QStringLiteral("message"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(sizedFont(title->font(), 13, QFont::DemiBold));
    auto* info = new QLabel(informative, this);
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(info);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    // 24 points a host, at most 300 high.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    for (const AnsibleHelpers::FailedHost& host : hosts) {
        auto* box = new QCheckBox(host.title(), list);
        box->setChecked(true);
        box->setFixedHeight(24);
        rows->addWidget(box, 0, Qt::AlignLeft);
        m_boxes.append(box);
    }
    rows->addStretch(1);
    list->setMinimumWidth(440);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("hostList"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFixedSize(460, std::min(300, 24 * int(hosts.size()) + 8));
    layout->addWidget(scroll);

    auto* buttons = new QDialogButtonBox(this);
    const auto add = [&](const QString& text, QDialogButtonBox::ButtonRole role, Button which) {
        QPushButton* button = buttons->addButton(text, role);
        m_buttons.append(button);
        connect(button, &QPushButton::clicked, this, [this, which] {
            m_pressed = which;
            if (which == Button::cancel)
                reject();
            else
                accept();
        });
        return button;
    };
    QPushButton* open = add(tr("Open Tabs"), QDialogButtonBox::AcceptRole, Button::openTabs);
    add(tr("Run on Many…"), QDialogButtonBox::ActionRole, Button::runOnMany);
    add(tr("Copy Names"), QDialogButtonBox::ActionRole, Button::copyNames);
    add(tr("Cancel"), QDialogButtonBox::RejectRole, Button::cancel);
    open->setDefault(true);
    open->setFocus();
    layout->addWidget(buttons);
}

QPushButton* FailedHostsDialog::button(Button which) const
{
    return m_buttons.value(int(which));
}

AnsibleHelpers::FailedHostsAnswer FailedHostsDialog::answer() const
{
    AnsibleHelpers::FailedHostsAnswer answer;
    answer.button = m_pressed;
    for (const QCheckBox* box : m_boxes)
        answer.ticked.append(box->isChecked());
    return answer;
}

AnsibleHelpers::Hooks FailedHostsDialog::hooks(std::function<QWidget*()> parent)
{
    AnsibleHelpers::Hooks hooks;
    hooks.alert = [parent](const QString& text) {
        QMessageBox box(QMessageBox::Warning, AnsibleHelpers::alertTitle, AnsibleHelpers::alertTitle,
                        QMessageBox::Ok, parent ? parent() : nullptr);
        box.setInformativeText(text);
        box.exec();
    };
    hooks.askFailedHosts = [parent](const QString& message, const QString& informative,
                                    const QList<AnsibleHelpers::FailedHost>& hosts) {
        FailedHostsDialog dialog(message, informative, hosts, parent ? parent() : nullptr);
        dialog.exec();
        return dialog.answer();
    };
    hooks.copyText = [](const QString& text) {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    return hooks;
}
