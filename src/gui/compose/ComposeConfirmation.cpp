/*
 * Shows the model's pending send as a message box and reports the answer back. Whenever the
 * model's pending send changes, present() opens, keeps or removes the box to match; the send's id
 * tells whether the box on screen is still the right one.
 */
#include "gui/compose/ComposeConfirmation.h"

#include "core/compose/ComposeState.h"
#include "gui/compose/ComposeTextView.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

ComposeConfirmation::ComposeConfirmation(ComposeState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
{
    connect(&m_state, &ComposeState::confirmChanged, this, &ComposeConfirmation::present);
    // A send may already be waiting when this object is made, and no signal would announce it.
    present();
}

ComposeConfirmation::~ComposeConfirmation()
{
    delete m_alert.data();
}

void ComposeConfirmation::present()
{
    const auto& pending = m_state.confirm();
    if (!pending) {
        if (m_alert)
            m_alert->deleteLater();
        m_alert.clear();
        m_asking = QUuid();
        return;
    }
    // The same send is already being asked about, so the open box stays as it is.
    if (m_alert && m_asking == pending->id)
        return;
    if (m_alert)
        m_alert->deleteLater();

    QWidget* over = nullptr;
    if (auto* editor = ComposeTextView::of(m_state.editor()); editor && editor->isVisible())
        over = editor->window();
    if (!over)
        over = QApplication::activeWindow();

    // A copy, because the model may change its pending send while the box is open; the answer must
    // apply to the send that was shown.
    const ComposeState::PendingSend send = *pending;
    auto* alert = new QMessageBox(over);
    alert->setObjectName(QStringLiteral("composeConfirmation"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(send.lines == 1 ? tr("Send 1 line to %1 tabs?").arg(send.tabs)
                                   : tr("Send %1 lines to %2 tabs?").arg(send.lines).arg(send.tabs));
    alert->setInformativeText(tr("Send to All Tabs is on. Every connected tab will receive these commands."));
    QPushButton* confirm = alert->addButton(tr("Send to %1 Tabs").arg(send.tabs), QMessageBox::AcceptRole);
    alert->addButton(QMessageBox::Cancel);
    alert->setDefaultButton(confirm);
    m_alert = alert;
    m_asking = send.id;
    connect(alert, &QMessageBox::finished, this, [this, alert, confirm, send] {
        // Forgotten before the model is told, so a present() that follows starts afresh. The
        // comparison protects a newer box that has already taken this one's place.
        if (m_alert == alert) {
            m_alert.clear();
            m_asking = QUuid();
        }
        // The next queued send (if any) is asked for when the model moves it up.
        if (alert->clickedButton() == confirm)
            m_state.deliver(send);
        else if (m_state.confirm() && m_state.confirm()->id == send.id)
            m_state.cancelConfirm();
    });
    alert->open();
}
