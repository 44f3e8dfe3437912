/*
 * Times a command from start() until the screen shows a prompt again. Each piece of output
 * postpones a single pending check; once the output is quiet, the check reads the last line and
 * calls finish() if it looks like a prompt. finish() drops waits under the threshold, and stores,
 * announces and briefly keeps the others. The static functions hold the setting lookups and line
 * parsing that this flow relies on.
 */
#include "core/waitclock/WaitClock.h"

#include "core/model/JsonRead.h"
#include "core/platform/Defaults.h"
#include "core/platform/Notifications.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "core/waitclock/WaitScheduler.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

const QString& kMinSeconds = settingKeys::waitClockMinSeconds.name;
const QString& kPattern = settingKeys::waitClockPattern.name;
const QString& kHidden = settingKeys::waitClockHiddenSessions.name;

bool booleanOr(const Defaults& defaults, const SettingKey<bool>& key)
{
    // A stored value of another type, such as the text "true", is not converted: the key's
    // fallback applies.
    const QVariant value = defaults.object(key.name);
    return value.typeId() == QMetaType::Bool ? value.toBool() : key.fallback;
}

// At most `count` user-perceived characters, so that no accent or emoji is cut in half.
QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    while (characters < count && finder.toNextBoundary() != -1)
        ++characters;
    if (characters < count || finder.position() < 0)
        return text;
    return text.left(finder.position());
}

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

WaitClock::WaitClock(Defaults& defaults, WaitHistoryStore& history, std::shared_ptr<WaitScheduler> scheduler,
                     QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_history(history)
    , m_scheduler(std::move(scheduler))
{ }

WaitClock::~WaitClock()
{
    cancelCheck();
}

void WaitClock::cancelCheck()
{
    // The handle is emptied before it is cancelled, so one check is never cancelled twice.
    if (m_check)
        m_scheduler->cancel(*std::exchange(m_check, std::nullopt));
}

// Starting during a wait replaces it without recording it. With the clock switched off, the
// earlier state stays untouched.
void WaitClock::start(const QString& command)
{
    if (!isOn(m_defaults))
        return;
    cancelCheck();
    m_started = m_scheduler->now();
    m_command = firstCharacters(command.trimmed(), maxCommandLength);
    // Looked up with the shortened command, the same text finish() records, so long commands still
    // find their history. The value stays fixed for the whole wait.
    m_usual = m_history.usual(m_command, m_sessionID);
    m_finished.reset();
    m_bigClockDismissed = false;
    Q_EMIT changed();
}

// Ends the wait without a record; a finished one still on show stays.
void WaitClock::cancel()
{
    cancelCheck();
    if (m_started) {
        m_started.reset();
        Q_EMIT changed();
    }
}

void WaitClock::outputArrived(std::function<QString()> lastLine)
{
    if (!m_started)
        return;
    // Every chunk moves the one pending check: it runs once the output has been quiet.
    cancelCheck();
    QPointer<WaitClock> self(this);
    // The line is read when the check runs, not when the output arrives. The handle is dropped
    // first, because the scheduler has already used it up.
    m_check = m_scheduler->schedule(checkDelayMs, [self, lastLine = std::move(lastLine)] {
        if (self) {
            self->m_check.reset();
            self->checkPrompt(lastLine);
        }
    });
}

void WaitClock::checkPrompt(const std::function<QString()>& lastLine)
{
    if (!m_started || !lastLine)
        return;
    if (isPromptLine(lastLine(), m_defaults))
        finish();
}

void WaitClock::finish()
{
    if (!m_started)
        return;
    // m_started is emptied before any signal goes out, so listeners already see the wait as over
    // and a nested finish() returns at once.
    const QDateTime start = *std::exchange(m_started, std::nullopt);
    const QDateTime now = m_scheduler->now();
    const double elapsed = double(start.msecsTo(now)) / 1000.0;
    if (elapsed < threshold(m_defaults)) {
        Q_EMIT changed();
        return;
    }
    const WaitRecord record {QUuid::createUuid(), m_command, elapsed, now};
    m_history.add(record, m_sessionID);
    m_finished = record;
    Q_EMIT changed();
    if (onFinish)
        onFinish(record);

    QPointer<WaitClock> self(this);
    // This handle is not kept, so neither start() nor the destructor cancels the call; the
    // QPointer and the record id turn a late run into nothing.
    m_scheduler->schedule(finishedShowMs, [self, id = record.id] {
        // A newer wait's record stays.
        if (self && self->m_finished && self->m_finished->id == id) {
            self->m_finished.reset();
            Q_EMIT self->changed();
        }
    });
}

QDateTime WaitClock::now() const
{
    return m_scheduler->now();
}

void WaitClock::setBigClockDismissed(bool dismissed)
{
    if (m_bigClockDismissed == dismissed)
        return;
    m_bigClockDismissed = dismissed;
    Q_EMIT changed();
}

QList<WaitRecord> WaitClock::history() const
{
    return m_history.history(m_sessionID);
}

QList<WaitClock::UsualTime> WaitClock::usualTimes() const
{
    return m_history.usualTimes(m_sessionID);
}

double WaitClock::threshold(const Defaults& defaults)
{
    // Zero, negative and NaN settings all fail this comparison and give the fallback.
    const double configured = defaults.doubleValue(kMinSeconds);
    return configured > 0 ? configured : settingKeys::waitClockMinSeconds.fallback;
}

bool WaitClock::isOn(const Defaults& defaults)
{
    return booleanOr(defaults, settingKeys::waitClockOn);
}

bool WaitClock::notifyEnabled(const Defaults& defaults)
{
    return booleanOr(defaults, settingKeys::waitClockNotify);
}

bool WaitClock::isHidden(const QUuid& sessionID, const Defaults& defaults)
{
    return defaults.stringList(kHidden).value_or(QStringList()).contains(json::uuidText(sessionID));
}

void WaitClock::setHidden(const QUuid& sessionID, bool hidden, Defaults& defaults)
{
    QStringList list = defaults.stringList(kHidden).value_or(QStringList());
    const QString id = json::uuidText(sessionID);
    // Removing first keeps the id in the list at most once, however often a session is hidden.
    list.removeAll(id);
    if (hidden)
        list.append(id);
    defaults.set(kHidden, list);
}

QString WaitClock::commandFromLine(const QString& line)
{
    // The first of the four prompt characters ends the prompt, if at most 64 characters precede
    // it, and one whitespace after it goes too. "host# echo $HOME" gives "echo $HOME"; a line
    // without such a character comes back whole.
    static const QRegularExpression prompt(QStringLiteral("^[^#>$%]{0,64}[#>$%]\\s?"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = prompt.match(line);
    return m.hasMatch() ? line.mid(m.capturedEnd()) : line;
}

bool WaitClock::isPromptLine(const QString& line, const Defaults& defaults)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlank(line.at(begin)))
        ++begin;
    while (end > begin && isBlank(line.at(end - 1)))
        --end;
    const QString t = line.mid(begin, end - begin);
    if (t.isEmpty())
        return false;
    const QString pattern = defaults.string(kPattern).value_or(QString());
    // The user's pattern adds to the built-in tests below and does not replace them. It may match
    // anywhere in the trimmed line.
    if (!pattern.isEmpty()) {
        // The user's own pattern, compiled for each test; one that does not compile is ignored.
        const QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
        if (re.isValid() && re.match(t).hasMatch())
            return true;
    }
    // A pager waiting for a key counts as the prompt, so the wait ends at the first full page.
    if (t.contains(QLatin1String("--more--"), Qt::CaseInsensitive))
        return true;
    // Questions count too: "Password:" and "[confirm]" both end the wait. The earlier empty test
    // is what allows back().
    return QStringLiteral("#>$%]:?").contains(t.back());
}

void WaitClock::postDoneNotification(bool granted, const QString& title, const WaitRecord& record,
                                     Notifications& notifications)
{
    if (!granted)
        return;
    Notification n;
    // The record's own id, so notifications of different waits carry different identifiers.
    n.identifier = json::uuidText(record.id);
    n.title = title + QStringLiteral(": done in ") + durationText(record.seconds);
    n.body = record.command.isEmpty() ? QStringLiteral("The prompt is back.") : record.command;
    notifications.post(n);
}

QString durationText(double seconds)
{
    // Only a hand-edited history holds values beyond this; they show as the largest time.
    constexpr double kMax = 1e12;
    // Fractions are cut, not rounded, so 59.9 s shows as 0:59. The clamp comes before the cast to
    // keep the value within qint64.
    const qint64 total = std::isfinite(seconds) ? qint64(std::clamp(std::trunc(seconds), 0.0, kMax)) : 0;
    if (total < 3600)
        return QString::asprintf("%d:%02d", int(total / 60), int(total % 60));
    // 3725 s gives 1:02:05; below an hour the hours are left out, so 75 s gives 1:15.
    return QString::asprintf("%lld:%02d:%02d", total / 3600, int(total / 60 % 60), int(total % 60));
}
