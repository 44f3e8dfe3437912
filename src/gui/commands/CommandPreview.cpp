#include "gui/commands/CommandPreview.h"

#include "core/commands/CommandRows.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int idealWidth = 360;
constexpr int maxBodyHeight = 220;

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A small symbol and its text, in the secondary colour.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    const QIcon icon = symbolIcon(symbol);
    if (!icon.isNull()) {
        auto* mark = new QLabel(box);
        mark->setPixmap(icon.pixmap(11, 11));
        row->addWidget(mark);
    }
    QLabel* label = plainLabel(box);
    label->setObjectName(QStringLiteral("factText"));
    label->setText(text);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(label);
    return box;
}

} // namespace

CommandPreview::CommandPreview(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("commandPreview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_title = plainLabel(this);
    m_title->setObjectName(QStringLiteral("previewTitle"));
    m_title->setWordWrap(true);
    m_group = plainLabel(this);
    m_group->setObjectName(QStringLiteral("previewGroup"));
    m_group->setFont(sizedFont(font(), 10.5));
    m_group->setForegroundRole(QPalette::PlaceholderText);
    auto* folder = new QLabel(this);
    folder->setPixmap(symbolIcon(QStringLiteral("folder")).pixmap(11, 11));
    header->addWidget(m_title, 1);
    header->addSpacing(12);
    header->addWidget(folder, 0, Qt::AlignTop);
    header->addWidget(m_group, 0, Qt::AlignTop);
    layout->addLayout(header);

    m_body = plainLabel(this);
    m_body->setObjectName(QStringLiteral("previewBody"));
    m_body->setFont(monospacedFont(font(), 12));
    m_body->setWordWrap(true);
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_body->setContentsMargins(8, 8, 8, 8);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->setFocusPolicy(Qt::NoFocus);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("previewScroll"));
    m_scroll->setWidget(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The label colour at 7 % opacity behind the text.
    QPalette shade = m_scroll->palette();
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.07);
    shade.setColor(QPalette::Window, fill);
    m_body->setAutoFillBackground(true);
    m_body->setPalette(shade);
    layout->addWidget(m_scroll);

    m_facts = new QWidget(this);
    m_factsLayout = new QHBoxLayout(m_facts);
    m_factsLayout->setContentsMargins(0, 0, 0, 0);
    m_factsLayout->setSpacing(10);
    layout->addWidget(m_facts);

    m_hint = plainLabel(this);
    m_hint->setObjectName(QStringLiteral("previewHint"));
    m_hint->setText(commandrows::previewHint);
    m_hint->setFont(sizedFont(font(), 10.5));
    QPalette faint = m_hint->palette();
    faint.setColor(QPalette::WindowText, tertiaryColor(faint));
    m_hint->setPalette(faint);
    layout->addWidget(m_hint);
}

void CommandPreview::showFor(const CommandItem& command, bool onBar, const QRect& row)
{
    const bool blank = commandrows::hasBlankName(command);
    m_title->setFont(blank ? monospacedFont(font(), 12.5, QFont::DemiBold)
                           : sizedFont(font(), 13, QFont::DemiBold));
    m_title->setText(command.title());
    m_group->setText(commandrows::groupPathText(command.group));
    m_body->setText(commandrows::previewBody(command));

    while (QLayoutItem* item = m_factsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont factFont = sizedFont(font(), 10.5);
    for (const commandrows::PreviewFact& fact : commandrows::previewFacts(command, onBar))
        m_factsLayout->addWidget(symbolLabel(fact.symbol, fact.text, factFont, m_facts));
    m_factsLayout->addStretch(1);

    // The ideal width; the body as high as its text, up to 220, and scrolling beyond.
    setFixedWidth(idealWidth);
    const int bodyHeight = m_body->heightForWidth(idealWidth - 24);
    m_scroll->setFixedHeight(std::min(bodyHeight, maxBodyHeight));
    m_scroll->verticalScrollBar()->setValue(0);
    adjustSize();

    // Beside the row's leading edge, the middle of the row level with the middle of the preview.
    QScreen* screen = QWidget::screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
    const QSize size = this->size();
    int x = row.left() - size.width() - 4;
    if (x < area.left())
        x = row.right() + 4;
    int y = row.center().y() - size.height() / 2;
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - size.height()));
    move(x, y);
    show();
    raise();
}

void CommandPreview::paintEvent(QPaintEvent*)
{
    // A hairline keeps the window apart from what lies below it.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString CommandPreview::titleText() const
{
    return m_title->text();
}

QString CommandPreview::groupText() const
{
    return m_group->text();
}

QString CommandPreview::bodyText() const
{
    return m_body->text();
}

QStringList CommandPreview::factTexts() const
{
    QStringList texts;
    for (const QLabel* label : m_facts->findChildren<QLabel*>(QStringLiteral("factText")))
        texts.append(label->text());
    return texts;
}
