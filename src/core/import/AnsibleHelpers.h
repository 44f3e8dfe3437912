#pragma once

#include "core/model/Session.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

struct ImportServices;
class TabsAndWindows;

// Two commands for Ansible users, free of widgets: reopening the hosts that the last PLAY RECAP in
// the current tab reports as failed or unreachable, and writing sessions as an inventory. Reading
// and writing Ansible's text is the importer script's ("recapJSON", "inventoryJSON"); here are the
// calls, the matching of hosts to saved sessions and what each answer of the dialog does.
//
// Main thread. The dialogs, alerts and the clipboard come in as hooks (the application's are modal
// message boxes and the system clipboard); every failure is an "Ansible" alert that leaves the
// clipboard, tabs and sessions as they were.
namespace AnsibleHelpers {

// One host line of a PLAY RECAP.
struct RecapRow
{
    QString host;
    qint64 failed = 0;
    qint64 unreachable = 0;
    bool isFailure() const { return failed > 0 || unreachable > 0; }
    bool operator==(const RecapRow&) const = default;
};

// A failed host and the saved session it names, as the dialog lists it.
struct FailedHost
{
    RecapRow row;
    std::optional<Session> session;
    // "host — unreachable · session NAME", "host — failed 2 · no session in Vornhelm".
    QString title() const;
};

// The dialog's answer: the button and the hosts left ticked (in order).
struct FailedHostsAnswer
{
    enum class Button {
        openTabs,
        runOnMany,
        copyNames,
        cancel
    };
    Button button = Button::cancel;
    QList<bool> ticked;
};

struct Hooks
{
    // An "Ansible" alert with this informative text, shown modally.
    std::function<void(const QString& text)> alert;
    // The failed-hosts dialog: message, informative text and one ticked checkbox per host.
    std::function<FailedHostsAnswer(const QString& message, const QString& informative,
                                    const QList<FailedHost>& hosts)>
        askFailedHosts;
    // Replaces the clipboard's content with plain text.
    std::function<void(const QString& text)> copyText;
};

inline const QString alertTitle = QStringLiteral("Ansible");

// The rows of the last PLAY RECAP in the text, in order; empty without a recap or an answer.
QList<RecapRow> recapRows(const ImportServices& services, const QString& text);
// The rows of the script's answer (a JSON array of objects); anything else gives none.
QList<RecapRow> decodeRecap(const QString& json);

// The session a recap host stands for: its name, else its address, else its name as the host's
// first label ("sw1" for "sw1.lab.example"), ignoring case; each rule over the whole list first.
std::optional<Session> matchSession(const QString& host, const QList<Session>& sessions);

// "Ansible: Open Failed Hosts…" on the selected tab of the active window. `runOnMany` gets the
// ticked hosts' sessions for Run on Many, once each.
void showFailedHosts(TabsAndWindows& tabs, const QList<Session>& sessions, const ImportServices& services,
                     const Hooks& hooks, const std::function<void(const QSet<QUuid>&)>& runOnMany);

// "Copy as Ansible Inventory": the inventory of these sessions onto the clipboard.
void copyInventory(const QList<Session>& sessions, const ImportServices& services, const Hooks& hooks);

} // namespace AnsibleHelpers
