#pragma once

#include "core/import/AnsibleHelpers.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QPushButton;

// The alert of "Ansible: Open Failed Hosts…": the message, one ticked checkbox per failed host in a
// scroll area, and Open Tabs (the default), Run on Many…, Copy Names and Cancel (Escape).
class FailedHostsDialog : public QDialog
{
    Q_OBJECT
public:
    FailedHostsDialog(const QString& message, const QString& informative,
                      const QList<AnsibleHelpers::FailedHost>& hosts, QWidget* parent = nullptr);

    // The button pressed (Cancel until one is) and the boxes ticked then.
    AnsibleHelpers::FailedHostsAnswer answer() const;

    const QList<QCheckBox*>& boxes() const { return m_boxes; }
    QPushButton* button(AnsibleHelpers::FailedHostsAnswer::Button which) const;

    // The hooks the application gives the helpers: these dialogs and "Ansible" alerts, run modally
    // over `parent()`'s window, and the system clipboard.
    static AnsibleHelpers::Hooks hooks(std::function<QWidget*()> parent);

private:
    QList<QCheckBox*> m_boxes;
    QList<QPushButton*> m_buttons;
    AnsibleHelpers::FailedHostsAnswer::Button m_pressed = AnsibleHelpers::FailedHostsAnswer::Button::cancel;
};
