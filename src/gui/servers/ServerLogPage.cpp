/*
 * Mirrors the model's transfers and log into widgets, refreshing each part when the model signals
 * a change and once at construction. The transfer rows are thrown away and rebuilt each time,
 * while the log is compared with the lines kept in m_shown so that usually just the new ones are
 * appended. That comparison holds as long as the view and the model keep the same number of lines.
 */
#include "gui/servers/ServerLogPage.h"

#include "core/servers/ServersModel.h"
#include "gui/platform/TextLook.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QString transferText(const ServerTransfer& transfer)
{
    const QLocale locale;
    const QString bytes = locale.formattedDataSize(qint64(transfer.bytes));
    // Without a known size the text ends in the bytes so far, with no "of".
    const QString amount = transfer.size
        ? QObject::tr("%1 of %2").arg(bytes, locale.formattedDataSize(qint64(*transfer.size)))
        : bytes;
    const QString direction = transfer.direction == ServerTransfer::Direction::download
        ? QObject::tr("takes")
        : QObject::tr("sends");
    // One arg call with all four values fills the places in a single pass, so a "%4" inside a path
    // or client name is not replaced in turn.
    return QStringLiteral("%1 %2 %3 — %4").arg(transfer.client, direction, transfer.path, amount);
}

} // namespace

ServerLogPage::ServerLogPage(ServersModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    m_transfers = new QWidget(this);
    m_transfers->setObjectName(QStringLiteral("serverTransfers"));
    m_transferRows = new QVBoxLayout(m_transfers);
    m_transferRows->setContentsMargins(0, 0, 0, 0);
    m_transferRows->setSpacing(2);
    column->addWidget(m_transfers);

    m_lines = new QPlainTextEdit(this);
    m_lines->setObjectName(QStringLiteral("serverLog"));
    m_lines->setReadOnly(true);
    m_lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    // followLog never removes old lines itself, so this limit must equal the model's for both to
    // drop the same ones.
    m_lines->setMaximumBlockCount(ServersModel::maxLogLines);
    m_lines->setFont(monospacedFont(font(), 12));
    m_lines->setPlaceholderText(tr("Nothing yet. Start a server and connect from a device."));
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->document()->setDocumentMargin(10);
    m_lines->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: rgba(0, 0, 0, 217); color: rgb(224, 224, "
                       "224); border-radius: 8px; }"));
    QPalette dark = m_lines->palette();
    dark.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    m_lines->setPalette(dark);
    column->addWidget(m_lines, 1);

    connect(&m_model, &ServersModel::logChanged, this, &ServerLogPage::followLog);
    connect(&m_model, &ServersModel::transfersChanged, this, &ServerLogPage::followTransfers);
    followLog();
    followTransfers();
    // The page opens at the top; only new lines are followed.
    m_lines->verticalScrollBar()->setValue(0);
}

QStringList ServerLogPage::transferTexts() const
{
    QStringList texts;
    for (const ServerTransfer& transfer : m_model.transfers())
        texts << transferText(transfer);
    return texts;
}

void ServerLogPage::followLog()
{
    const QStringList log = m_model.log();
    // The model only appends and drops its oldest lines: find how many it dropped since, and the
    // lines after those shown are new. (The view drops its oldest itself: its block limit is the
    // model's.) Lines may repeat, so both ends of what is shown must match.
    qsizetype from = -1;
    const qsizetype shown = m_shown.size();
    // The smallest drop that fits wins. With a, b, c shown and b, c, d in the log, dropping 0
    // fails on a against b; dropping 1 keeps 2 lines, b and c match, and d alone is appended. If
    // nothing matches, kept reaches 0 and the log is shown from its start, which also covers an
    // emptied log.
    for (qsizetype dropped = 0; dropped <= shown && from < 0; ++dropped) {
        const qsizetype kept = shown - dropped;
        if (kept == 0)
            from = 0;
        else if (kept <= log.size() && log.at(0) == m_shown.at(dropped)
                 && log.at(kept - 1) == m_shown.constLast())
            from = kept;
    }
    if (from == 0 && shown > 0)
        m_lines->clear();
    m_shown = log;
    // Nothing new means no scrolling, so a reader's position is kept.
    if (from >= log.size())
        return;
    for (qsizetype i = from; i < log.size(); ++i)
        m_lines->appendPlainText(log.at(i));
    QScrollBar* bar = m_lines->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ServerLogPage::followTransfers()
{
    // The rows are plain labels without handlers of their own, so they can be deleted at once.
    while (QLayoutItem* item = m_transferRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList texts = transferTexts();
    for (const QString& text : texts) {
        auto* row = new QLabel(text, m_transfers);
        row->setTextFormat(Qt::PlainText);
        row->setObjectName(QStringLiteral("serverTransfer"));
        m_transferRows->addWidget(row);
    }
    // Hidden when empty, so the layout gives its space to the log.
    m_transfers->setVisible(!texts.isEmpty());
}
