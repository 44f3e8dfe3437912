#include "gui/commands/CommandManagerView.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "gui/commands/CommandPreview.h"
#include "gui/commands/CommandRowDelegate.h"
#include "gui/platform/RowTreeBinding.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

CommandManagerView::CommandManagerView(Defaults& defaults, CommandLibrary& library, ButtonBars& bars,
                                       TabsAndWindows& tabs, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_bars(bars)
    , m_tabs(tabs)
    , m_rows(new CommandTreeModel(defaults, this))
    , m_state(new CommandPanelState(defaults, *m_rows, this))
{
    setObjectName(QStringLiteral("commandManager"));
    feedLibrary();
    feedBars();
    connect(&m_library, &CommandLibrary::commandsChanged, this, &CommandManagerView::feedLibrary);
    connect(&m_library, &CommandLibrary::savedGroupPathsChanged, this, &CommandManagerView::feedLibrary);
    connect(&m_bars, &ButtonBars::barsChanged, this, &CommandManagerView::feedBars);

    // The search row: symbol, field and clear button on a faint rounded box.
    auto* searchBox = new QFrame(this);
    searchBox->setObjectName(QStringLiteral("commandSearchRow"));
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06);
    searchBox->setStyleSheet(QStringLiteral("#commandSearchRow { background: %1; border-radius: 7px; }")
                                 .arg(fill.name(QColor::HexArgb)));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 6, 8, 6);
    searchRow->setSpacing(6);
    const QFont small = sizedFont(font(), 12);
    auto* glass = new QLabel(searchBox);
    glass->setPixmap(symbolIcon(QStringLiteral("magnifyingglass")).pixmap(12, 12));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("commandSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search names, commands, groups"));
    m_search->setFrame(false);
    m_search->setFont(small);
    m_search->setStyleSheet(QStringLiteral("background: transparent;"));
    m_clear = new QToolButton(searchBox);
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    m_clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill")));
    m_clear->setText(QStringLiteral("\u2715"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->hide();
    searchRow->addWidget(glass);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clear);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        closePreview();
        m_rows->setSearch(text);
    });
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);

    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("commandTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setItemDelegate(new CommandRowDelegate(m_tree));
    m_tree->setMouseTracking(true);
    m_tree->viewport()->setMouseTracking(true);
    m_tree->viewport()->installEventFilter(this);
    // Double-click is the primary action; a lone group opens and closes through it.
    m_tree->setExpandsOnDoubleClick(false);
    connect(m_tree, &QTreeView::doubleClicked, this, &CommandManagerView::activate);
    m_binding = new RowTreeBinding(
        m_tree, m_rows, [this]() -> const QSet<QString>& { return m_state->selection(); },
        [this](const QSet<QString>& selection) { m_state->setSelection(selection); }, this);
    connect(m_state, &CommandPanelState::selectionChanged, m_binding, &RowTreeBinding::applySelection);
    // A row that moves or goes away under the pointer takes its preview with it.
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, &CommandManagerView::closePreview);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!m_hovered.isValid())
            closePreview();
    });

    m_preview = new CommandPreview(this);
    m_preview->hide();
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(previewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &CommandManagerView::openPreview);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    auto* searchPad = new QHBoxLayout;
    searchPad->setContentsMargins(12, 0, 12, 8);
    searchPad->addWidget(searchBox);
    layout->addLayout(searchPad);
    layout->addWidget(m_tree, 1);
}

CommandManagerView::~CommandManagerView() = default;

void CommandManagerView::activate(const QModelIndex& index)
{
    if (!index.isValid() || !(m_rows->flags(index) & Qt::ItemIsSelectable))
        return;
    const QString id = m_rows->identifier(index);
    const QSet<QString> ids = m_state->selection().contains(id) ? m_state->selection() : QSet<QString> {id};
    if (ids.size() == 1 && m_rows->kind(index) == CommandTreeModel::RowKind::group) {
        m_rows->setExpanded(index, !m_rows->isExpanded(index));
        return;
    }
    closePreview();
    for (const CommandItem& command : commandrows::selectedCommands(m_rows->commands(), ids))
        m_tabs.runCommand(command);
}

void CommandManagerView::feedLibrary()
{
    m_rows->setLibrary(m_library.commands(), m_library.savedGroupPaths());
}

void CommandManagerView::feedBars()
{
    QSet<QUuid> onBar;
    for (const CommandBar& bar : m_bars.bars()) {
        for (const BarButton& button : bar.buttons) {
            if (button.commandID)
                onBar.insert(*button.commandID);
        }
    }
    m_rows->setCommandsOnBar(onBar);
}

bool CommandManagerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            hover(m_tree->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
            hover({});
            break;
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            // A click or scroll dismisses an open preview; the pointer must rest again.
            closePreview();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandManagerView::hideEvent(QHideEvent* event)
{
    hover({});
    QWidget::hideEvent(event);
}

// Every change of the row under the pointer cancels a pending opening and closes the preview; a
// command row then schedules a new opening.
void CommandManagerView::hover(const QModelIndex& index)
{
    if (index == m_hovered && m_hovered.isValid())
        return;
    closePreview();
    m_hovered = index;
    if (m_rows->command(index))
        m_previewTimer.start();
}

void CommandManagerView::closePreview()
{
    m_previewTimer.stop();
    m_preview->hide();
}

void CommandManagerView::openPreview()
{
    const CommandItem* command = m_rows->command(m_hovered);
    if (!command || !isVisible())
        return;
    const QRect row = m_tree->visualRect(m_hovered);
    const QRect global(m_tree->viewport()->mapToGlobal(QPoint(0, row.top())),
                       QSize(m_tree->viewport()->width(), row.height()));
    m_preview->showFor(*command, m_bars.isCommandOnBar(command->id), global);
}
