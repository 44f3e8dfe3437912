#include "core/import/ImportSheetState.h"

#include "core/app/SessionLibrary.h"
#include "core/bars/CheatStore.h"
#include "core/import/ImportApplier.h"
#include "core/import/ImportEngine.h"
#include "core/import/ImportMatch.h"
#include "core/model/NameOrder.h"
#include "core/platform/CountText.h"
#include "core/platform/MainThread.h"
#include "core/session/SSHArguments.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kMiddot = QStringLiteral(" · ");

} // namespace

const QStringList& ImportSheetState::terminals()
{
    static const QStringList names {QStringLiteral("SecureCRT"), QStringLiteral("PuTTY"),
                                    QStringLiteral("MobaXterm"), QStringLiteral("mRemoteNG"),
                                    QStringLiteral("Termius")};
    return names;
}

ImportSheetState::ImportSheetState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_netBox(new NetBoxForm(
          NetBoxForm::Services {m_services.defaults, m_services.scripts, m_services.netboxTokens,
                                m_services.netboxClient},
          [this] { setShowNetBox(false); }, [this](const ImportResult& result) { takeNetBoxResult(result); },
          this))
{ }

void ImportSheetState::setTicked(const QUuid& id, bool ticked)
{
    if (ticked)
        m_picked.insert(id);
    else
        m_picked.remove(id);
    Q_EMIT changed();
}

void ImportSheetState::tickAll()
{
    m_picked.clear();
    if (m_result)
        for (const Session& s : m_result->sessions)
            m_picked.insert(s.id);
    Q_EMIT changed();
}

void ImportSheetState::untickAll()
{
    m_picked.clear();
    Q_EMIT changed();
}

void ImportSheetState::setTakeBars(bool on)
{
    m_takeBars = on;
    Q_EMIT changed();
}

void ImportSheetState::setTakeCommands(bool on)
{
    m_takeCommands = on;
    Q_EMIT changed();
}

void ImportSheetState::setSource(const QString& terminal)
{
    m_source = terminal;
    Q_EMIT changed();
}

void ImportSheetState::setShowNetBox(bool on)
{
    m_showNetBox = on;
    Q_EMIT changed();
}

void ImportSheetState::back()
{
    m_result.reset();
    Q_EMIT changed();
}

bool ImportSheetState::dismissAlert()
{
    m_done.reset();
    Q_EMIT changed();
    return m_finished;
}

void ImportSheetState::readFiles(const QStringList& locations)
{
    m_readingOwnConfig = false;
    m_busy = true;
    Q_EMIT changed();
    ImportServices services(m_services.scripts, Session(m_services.defaults));
    QPointer<ImportSheetState> self(this);
    // The result comes back here, on the main thread, if the sheet still exists.
    importFiles(services, locations).then([self](const ImportResult& result) {
        postToMainThread(self, [result](ImportSheetState* state) { state->takeFileResult(result); });
    });
}

void ImportSheetState::readSSHConfig()
{
    readFiles({QDir(m_services.homeFolder).filePath(QStringLiteral(".ssh/config"))});
    m_readingOwnConfig = true;
}

void ImportSheetState::takeFileResult(const ImportResult& result)
{
    m_busy = false;
    m_ownConfig = m_readingOwnConfig;
    const QSet<QString> saved = existingSessionKeys(m_services.sessions.sessions());
    m_picked.clear();
    m_localUnticked = 0;
    for (const Session& s : result.sessions) {
        if (saved.contains(importMatchKey(s)))
            continue;
        if (!m_ownConfig && !localCommands(s).isEmpty()) {
            ++m_localUnticked;
            continue;
        }
        m_picked.insert(s.id);
    }
    if (!result.sessions.isEmpty() || !result.bars.isEmpty() || !result.commands.isEmpty()) {
        m_result = result;
        Q_EMIT changed();
        return;
    }
    QStringList lines = result.notes;
    for (const auto& s : result.skipped)
        lines << s.name + QStringLiteral(" — ") + s.reason;
    setDone(lines.isEmpty() ? QStringLiteral("Nothing to import was found in that file.") : lines.first());
}

void ImportSheetState::takeNetBoxResult(const ImportResult& result)
{
    m_ownConfig = false;
    const QSet<QString> saved = existingSessionKeys(m_services.sessions.sessions());
    m_picked.clear();
    m_localUnticked = 0;
    for (const Session& s : result.sessions)
        if (!saved.contains(importMatchKey(s)))
            m_picked.insert(s.id);
    m_showNetBox = false;
    m_result = result;
    Q_EMIT changed();
}

std::optional<QString> ImportSheetState::findSecureCRTFolder() const
{
    const QDir home(m_services.homeFolder);
    for (const QString& candidate :
         {QStringLiteral(".vandyke/SecureCRT/Config"), QStringLiteral(".vandyke/Config")}) {
        const QString folder = home.filePath(candidate);
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Sessions"))))
            return folder;
    }
    return std::nullopt;
}

std::optional<QString> ImportSheetState::terminalShortcut() const
{
    if (m_source != QLatin1String("SecureCRT"))
        return std::nullopt;
    return findSecureCRTFolder();
}

QString ImportSheetState::terminalHint() const
{
    if (m_source == QLatin1String("SecureCRT"))
        return findSecureCRTFolder()
            ? QStringLiteral("Found on this computer — click Choose to import it, or pick a different file.")
            : QStringLiteral("Choose its Config folder, Sessions folder, or an exported XML / CSV file.");
    if (m_source == QLatin1String("PuTTY"))
        return QStringLiteral("Choose a .reg file exported from PuTTY on Windows (regedit ‣ Export the PuTTY "
                              "Sessions key).");
    if (m_source == QLatin1String("MobaXterm"))
        return QStringLiteral("Choose MobaXterm.ini or a .mxtsessions export.");
    if (m_source == QLatin1String("mRemoteNG"))
        return QStringLiteral("Choose confCons.xml or a CSV export.");
    if (m_source == QLatin1String("Termius"))
        return QStringLiteral("Termius keeps sessions in its own cloud: export them as CSV or SSH config in "
                              "Termius, then choose that file.");
    return {};
}

bool ImportSheetState::canImport() const
{
    if (!m_result)
        return false;
    return !m_picked.isEmpty() || (m_takeBars && !m_result->bars.isEmpty())
        || (m_takeCommands && !m_result->commands.isEmpty());
}

void ImportSheetState::importTicked()
{
    if (!m_result)
        return;
    QList<Session> sessions;
    for (const Session& s : m_result->sessions)
        if (m_picked.contains(s.id))
            sessions.append(s);
    m_finished = true;
    // Nothing is added, cheat sheets included, when the stores cannot be backed up first.
    if (const auto backup = m_services.applier.backupBeforeImport(); !backup) {
        setDone(QStringLiteral("Couldn’t back up before importing: %1. Nothing was imported.")
                    .arg(backup.error()));
        return;
    }
    const int present = addImportedCheatSheets(m_result->cheatSheets, m_services.cheats);
    const auto summary
        = m_services.applier.applyImport(sessions, m_takeBars ? m_result->bars : QList<CommandBar>(),
                                         m_takeCommands ? m_result->commands : QList<CommandItem>(),
                                         m_result->source, m_result->needPassword, present);
    setDone(summary ? *summary : summary.error());
}

void ImportSheetState::undoImport()
{
    m_finished = true;
    setDone(m_services.applier.undoLastImport());
}

bool ImportSheetState::hasLastImport() const
{
    return m_services.applier.hasLastImport();
}

QString ImportSheetState::title() const
{
    const QString source = m_result ? m_result->source : QString();
    return QStringLiteral("Import from ") + (source.isEmpty() ? QStringLiteral("files") : source);
}

QString ImportSheetState::tickLine() const
{
    if (!m_result)
        return {};
    QString line
        = QStringLiteral("%1 of %2 sessions ticked").arg(m_picked.size()).arg(m_result->sessions.size());
    const QSet<QString> saved = existingSessionKeys(m_services.sessions.sessions());
    const auto already
        = std::count_if(m_result->sessions.begin(), m_result->sessions.end(),
                        [&saved](const Session& s) { return saved.contains(importMatchKey(s)); });
    if (already > 0)
        line += kMiddot + QString::number(already) + QStringLiteral(" already in Vornhelm (unticked)");
    if (m_result->needPassword > 0)
        line += kMiddot + QString::number(m_result->needPassword)
            + QStringLiteral(" had a saved password (asked on first connect)");
    if (m_localUnticked > 0)
        line
            += kMiddot + QString::number(m_localUnticked) + QStringLiteral(" runs local commands (unticked)");
    return line;
}

bool ImportSheetState::isSaved(const Session& session) const
{
    return existingSessionKeys(m_services.sessions.sessions()).contains(importMatchKey(session));
}

QStringList ImportSheetState::localCommands(const Session& session)
{
    QStringList found = localCommandOptions(session.extraOptions);
    found.removeDuplicates();
    return found;
}

QList<std::pair<QString, QList<qsizetype>>> ImportSheetState::sections() const
{
    QList<std::pair<QString, QList<qsizetype>>> sections;
    if (!m_result)
        return sections;
    for (qsizetype i = 0; i < m_result->sessions.size(); ++i) {
        const QString& folder = m_result->sessions[i].folder;
        auto found = std::find_if(sections.begin(), sections.end(),
                                  [&folder](const auto& s) { return s.first == folder; });
        if (found == sections.end())
            sections.append({folder, {i}});
        else
            found->second.append(i);
    }
    std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) {
        return nameorder::collator().compare(a.first, b.first) < 0;
    });
    return sections;
}

QString ImportSheetState::barsLabel() const
{
    if (!m_result || m_result->bars.isEmpty())
        return {};
    QStringList bars;
    for (const CommandBar& bar : m_result->bars)
        bars << QStringLiteral("%1 (%2)").arg(bar.name).arg(bar.buttons.size());
    return countText("%n bar(s)", m_result->bars.size()) + QStringLiteral(": ")
        + bars.join(QStringLiteral(", "));
}

QString ImportSheetState::commandsLabel() const
{
    if (!m_result || m_result->commands.isEmpty())
        return {};
    return countText("%n command(s)", m_result->commands.size())
        + QStringLiteral(" into the Command Library");
}

QStringList ImportSheetState::notImportedLines() const
{
    QStringList lines;
    if (!m_result)
        return lines;
    for (const auto& s : m_result->skipped)
        lines << s.name + QStringLiteral(" — ") + s.reason;
    return lines + m_result->notes;
}

QByteArray ImportSheetState::csvTemplate()
{
    return QByteArrayLiteral("name,folder,protocol,host,port,username,notes\n"
                             "core-sw1,Datacenter/Core,ssh,10.0.0.1,22,admin,Core switch\n"
                             "edge-fw1,Datacenter/Edge,ssh,10.0.0.254,22,admin,\n"
                             "old-router,Lab,telnet,192.0.2.10,23,,\n");
}

void ImportSheetState::setDone(const QString& text)
{
    m_done = text;
    Q_EMIT changed();
}
