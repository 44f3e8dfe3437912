/*
 * Mirrors the shared list of store notices in a text label. The constructor and each
 * storeNoticesChanged signal run refresh(), which sets both the text and the visibility from that
 * list, so the bar keeps no copy of its own state.
 */
#include "gui/window/NoticeBar.h"

#include "core/app/SheetRequests.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

NoticeBar::NoticeBar(SheetRequests& requests, QWidget* parent)
    : QFrame(parent)
    , m_requests(requests)
{
    setObjectName(QStringLiteral("noticeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("noticeText"));
    // File names come from the disk: never rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dismiss = new QPushButton(tr("Dismiss"), this);
    m_dismiss->setObjectName(QStringLiteral("dismissNoticesButton"));
    row->addWidget(m_text, 1);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);

    // The button doesn't hide the bar itself; it hides once refresh() finds the list empty.
    connect(m_dismiss, &QPushButton::clicked, &m_requests, &SheetRequests::clearStoreNotices);
    connect(&m_requests, &SheetRequests::storeNoticesChanged, this, &NoticeBar::refresh);
    refresh();
}

QString NoticeBar::text() const
{
    return m_text->text();
}

void NoticeBar::refresh()
{
    const QStringList& notices = m_requests.storeNotices();
    // Two notices "A" and "B" become two lines; an empty list gives an empty text and a hidden
    // bar.
    m_text->setText(notices.join(QLatin1Char('\n')));
    setVisible(!notices.isEmpty());
}
