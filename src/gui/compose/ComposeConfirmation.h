#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUuid>

class ComposeState;

class QWidget;

// The one question before a Compose send goes to two or more tabs: "Send 2 lines to 3 tabs?", as a
// window-modal alert over the window of the editor that sent (else the active window). Confirming
// delivers that send; Cancel drops it and every send queued behind it. Sends queued behind the
// answered one are asked for in turn. Main thread; made once by the application object.
class ComposeConfirmation : public QObject
{
    Q_OBJECT
public:
    explicit ComposeConfirmation(ComposeState& state, QObject* parent = nullptr);
    ~ComposeConfirmation() override;

    // The alert on screen, if any.
    QMessageBox* alert() const { return m_alert; }

private:
    void present();

    ComposeState& m_state;
    QPointer<QMessageBox> m_alert;
    QUuid m_asking;
};
