#include "gui/commands/ScriptStatusChip.h"

#include "core/session/ScriptRunner.h"
#include "core/session/TabSteps.h"
#include "gui/platform/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int symbolSize = 12;
const QColor green(0x34, 0xc7, 0x59);
const QColor orange(0xff, 0x95, 0x00);

// The smallest indeterminate progress indicator: an arc turning while shown.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(symbolSize, symbolSize);
        m_turn.setInterval(80);
        QObject::connect(&m_turn, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_turn.start(); }
    void hideEvent(QHideEvent*) override { m_turn.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::PlaceholderText), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.drawArc(ring, -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_turn;
    int m_angle = 0;
};

QToolButton* borderless(QWidget* parent, const QString& name, const QString& help)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ScriptStatusChip::ScriptStatusChip(std::shared_ptr<ScriptRunner> runner, std::function<void()> dismiss,
                                   QWidget* parent)
    : QWidget(parent)
    , m_dismiss(std::move(dismiss))
{
    build();
    setRunner(std::move(runner));
}

ScriptStatusChip::ScriptStatusChip(TabSteps& steps, QWidget* parent)
    : QWidget(parent)
    , m_dismiss([&steps] { steps.clearScript(); })
{
    build();
    connect(&steps, &TabSteps::scriptChanged, this, [this, &steps] { setRunner(steps.script()); });
    setRunner(steps.script());
}

ScriptStatusChip::~ScriptStatusChip() = default;

void ScriptStatusChip::build()
{
    setObjectName(QStringLiteral("scriptStatusChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    m_spinner = new Spinner(this);
    m_spinner->setObjectName(QStringLiteral("scriptSpinner"));
    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("scriptSymbol"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("scriptText"));
    // Names and messages come from the library as they were typed: never rich text, one line.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(false);
    m_stop
        = borderless(this, QStringLiteral("scriptStopButton"), tr("Stop the script; nothing more is typed"));
    m_stop->setText(tr("Stop"));
    connect(m_stop, &QToolButton::clicked, this, [this] {
        if (m_runner)
            m_runner->stop();
    });
    m_dismissButton = borderless(this, QStringLiteral("scriptDismissButton"), tr("Dismiss"));
    m_dismissButton->setIcon(symbolIcon(QStringLiteral("xmark")));
    m_dismissButton->setIconSize(QSize(10, 10));
    connect(m_dismissButton, &QToolButton::clicked, this, [this] {
        // The status bar deletes the chip of a dismissed run: not while its button is clicked.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_dismiss)
                    m_dismiss();
            },
            Qt::QueuedConnection);
    });
    for (QWidget* item : {m_spinner, static_cast<QWidget*>(m_symbol), static_cast<QWidget*>(m_text),
                          static_cast<QWidget*>(m_stop), static_cast<QWidget*>(m_dismissButton)})
        row->addWidget(item, 0, Qt::AlignVCenter);
}

void ScriptStatusChip::setRunner(std::shared_ptr<ScriptRunner> runner)
{
    for (const auto& connection : m_watch)
        disconnect(connection);
    m_watch.clear();
    m_runner = std::move(runner);
    if (m_runner) {
        m_watch << connect(m_runner.get(), &ScriptRunner::indexChanged, this, &ScriptStatusChip::follow);
        m_watch << connect(m_runner.get(), &ScriptRunner::outcomeChanged, this, &ScriptStatusChip::follow);
    }
    follow();
}

QString ScriptStatusChip::runningText(const QString& name, int index, int count)
{
    return QStringLiteral("Running \u201C%1\u201D \u00B7 step %2 of %3")
        .arg(name)
        .arg(std::min(index + 1, count))
        .arg(count);
}

QString ScriptStatusChip::text() const
{
    return m_text->text();
}

void ScriptStatusChip::follow()
{
    setVisible(m_runner != nullptr);
    if (!m_runner)
        return;
    using Kind = ScriptRunner::Outcome::Kind;
    const ScriptRunner::Outcome outcome = m_runner->outcome();
    const QString name = m_runner->name();
    const bool running = outcome.kind == Kind::running;
    QString symbol;
    QColor tone = palette().color(QPalette::PlaceholderText);
    QString text;
    switch (outcome.kind) {
    case Kind::running:
        text = runningText(name, m_runner->index(), int(m_runner->steps().size()));
        break;
    case Kind::finished:
        symbol = QStringLiteral("checkmark.circle.fill");
        tone = green;
        text = QStringLiteral("\u201C%1\u201D done").arg(name);
        break;
    case Kind::stopped:
        symbol = QStringLiteral("stop.circle");
        text = QStringLiteral("\u201C%1\u201D stopped").arg(name);
        break;
    case Kind::timedOut:
    case Kind::failed:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        tone = orange;
        text = outcome.message;
        break;
    }
    // One line, whatever a name or message holds.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_text->setText(text);
    m_spinner->setVisible(running);
    m_stop->setVisible(running);
    m_dismissButton->setVisible(!running);
    m_symbol->setVisible(!running);
    if (!running)
        m_symbol->setPixmap(symbolPixmap(symbol, symbolSize, tone, devicePixelRatioF()));
}
