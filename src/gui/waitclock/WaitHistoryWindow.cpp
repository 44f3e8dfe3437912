#include "gui/waitclock/WaitHistoryWindow.h"

#include "core/platform/CountText.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryModel.h"
#include "core/waitclock/WaitHistoryStore.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString& kMinSeconds = settingKeys::waitClockMinSeconds.name;
// The usual-times list takes at most this much height; the recent waits get the rest.
constexpr int usualMaxHeight = 132;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    label->setFont(font);
    return label;
}

QLabel* secondary(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = secondary(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// "When" in the secondary text colour.
class RecentWaitsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == WaitHistoryModel::when)
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
    }
};

} // namespace

QHash<QUuid, QPointer<QWidget>>& WaitHistoryWindow::windows()
{
    static QHash<QUuid, QPointer<QWidget>> open;
    return open;
}

WaitHistoryWindow* WaitHistoryWindow::openFor(const QUuid& sessionID)
{
    return qobject_cast<WaitHistoryWindow*>(windows().value(sessionID).data());
}

void WaitHistoryWindow::closeAll()
{
    const QList<QPointer<QWidget>> open = windows().values();
    windows().clear();
    for (const QPointer<QWidget>& window : open)
        delete window.data();
}

WaitHistoryWindow* WaitHistoryWindow::open(WaitClock& clock, const QString& tabTitle, Defaults& defaults)
{
    WaitHistoryWindow* window = openFor(clock.sessionID());
    if (!window) {
        window = new WaitHistoryWindow(clock.historyStore(), clock.sessionID(), clock.scheduler(), tabTitle,
                                       defaults);
        if (const QScreen* screen = window->screen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

WaitHistoryWindow::WaitHistoryWindow(WaitHistoryStore& store, const QUuid& sessionID,
                                     std::shared_ptr<const WaitScheduler> clock, const QString& tabTitle,
                                     Defaults& defaults, QWidget* parent)
    : QDialog(parent)
    , m_store(&store)
    , m_sessionID(sessionID)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("waitHistoryWindow"));
    setWindowTitle(tr("Wait History — %1").arg(tabTitle));
    setSizeGripEnabled(true);
    resize(startSize);
    setMinimumSize(smallestSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    m_lists = new QWidget(this);
    auto* lists = new QVBoxLayout(m_lists);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->setSpacing(10);
    lists->addWidget(headline(tr("Usual times"), m_lists));
    m_usualScroll = new QScrollArea(m_lists);
    m_usualScroll->setObjectName(QStringLiteral("usualTimes"));
    m_usualScroll->setFrameShape(QFrame::NoFrame);
    m_usualScroll->setWidgetResizable(true);
    m_usualScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget(m_usualScroll);
    m_usualGrid = new QGridLayout(grid);
    m_usualGrid->setContentsMargins(0, 0, 0, 0);
    m_usualGrid->setHorizontalSpacing(16);
    m_usualGrid->setVerticalSpacing(4);
    m_usualGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_usualScroll->setWidget(grid);
    lists->addWidget(m_usualScroll);
    auto* divider = new QFrame(m_lists);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    lists->addWidget(divider);
    lists->addWidget(headline(tr("Recent waits"), m_lists));

    m_model = new WaitHistoryModel(store, sessionID, std::move(clock), this);
    m_table = new QTableView(m_lists);
    m_table->setObjectName(QStringLiteral("recentWaits"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new RecentWaitsDelegate(m_table));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView* header = m_table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionResizeMode(WaitHistoryModel::timeTaken, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(WaitHistoryModel::command, QHeaderView::Stretch);
    header->setSectionResizeMode(WaitHistoryModel::when, QHeaderView::ResizeToContents);
    QPalette secondaryHeader = header->palette();
    secondaryHeader.setColor(QPalette::ButtonText, secondaryHeader.color(QPalette::PlaceholderText));
    header->setPalette(secondaryHeader);
    lists->addWidget(m_table, 1);
    column->addWidget(m_lists, 1);

    m_emptyPage = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_empty = secondary(QString(), m_emptyPage);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_empty);
    emptyColumn->addStretch(1);
    column->addWidget(m_emptyPage, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(
        caption(tr("The last %1 waits for this session are kept.").arg(WaitHistoryStore::maxRecords), this),
        0, Qt::AlignVCenter);
    bottom->addStretch(1);
    m_clear = new QPushButton(tr("Clear History"), this);
    m_clear->setObjectName(QStringLiteral("clearHistoryButton"));
    m_clear->setAutoDefault(false);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setDefault(true);
    bottom->addWidget(m_clear);
    bottom->addWidget(m_close);
    column->addLayout(bottom);

    connect(m_clear, &QPushButton::clicked, this, &WaitHistoryWindow::clearHistory);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Closed by any means: out of the registry at once, so that the next call makes a new one.
    connect(this, &QDialog::finished, this, [this] {
        if (windows().value(m_sessionID) == this)
            windows().remove(m_sessionID);
        deleteLater();
    });
    connect(&store, &WaitHistoryStore::sessionChanged, this, [this](const QUuid& id) {
        if (id == m_sessionID)
            refresh();
    });
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == kMinSeconds)
            refresh();
    });

    windows().insert(m_sessionID, this);
    refresh();
}

WaitHistoryWindow::~WaitHistoryWindow()
{
    if (windows().value(m_sessionID) == this)
        windows().remove(m_sessionID);
}

void WaitHistoryWindow::refresh()
{
    const bool empty = m_model->records().isEmpty();
    m_lists->setVisible(!empty);
    m_emptyPage->setVisible(empty);
    m_clear->setEnabled(!empty);
    // The threshold as a whole number, its fraction dropped.
    m_empty->setText(tr("No waits yet. Commands that take %1 seconds or longer are listed here.")
                         .arg(qint64(WaitClock::threshold(m_defaults))));

    while (QLayoutItem* item = m_usualGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<WaitHistoryStore::UsualTime> rows
        = m_store ? m_store->usualTimes(m_sessionID) : QList<WaitHistoryStore::UsualTime>();
    QWidget* grid = m_usualScroll->widget();
    for (int row = 0; row < rows.size(); ++row) {
        const WaitHistoryStore::UsualTime& usual = rows.at(row);
        m_usualGrid->addWidget(plainLabel(usual.command, grid), row, 0);
        m_usualGrid->addWidget(plainLabel(tr("usually %1").arg(durationText(usual.usual)), grid), row, 1);
        m_usualGrid->addWidget(secondary(countText("%n run(s)", usual.runs), grid), row, 2);
    }
    m_usualGrid->setColumnStretch(3, 1);
    grid->adjustSize();
    m_usualScroll->setFixedHeight(std::min(grid->sizeHint().height(), usualMaxHeight));
}

void WaitHistoryWindow::clearHistory()
{
    // Only this session's waits go; a wait running now is still recorded when it ends.
    if (m_store)
        m_store->clear(m_sessionID);
}

QList<QStringList> WaitHistoryWindow::usualRows() const
{
    QList<QStringList> rows;
    for (int row = 0; row < m_usualGrid->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < 3; ++column) {
            if (QLayoutItem* item = m_usualGrid->itemAtPosition(row, column))
                if (auto* label = qobject_cast<QLabel*>(item->widget()))
                    texts << label->text();
        }
        if (!texts.isEmpty())
            rows << texts;
    }
    return rows;
}
