#include "gui/commands/CommandManagerView.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/commands/CommandActions.h"
#include "gui/commands/CommandPreview.h"
#include "gui/commands/CommandRowDelegate.h"
#include "gui/commands/CommandTreeView.h"
#include "gui/platform/PanelList.h"
#include "gui/platform/ReorderDrop.h"
#include "gui/platform/RequestDialogs.h"
#include "gui/platform/RowTreeBinding.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/window/ProtocolBadge.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString& modeKey = settingKeys::commandPanelMode.name;
const QColor indigo(0x58, 0x56, 0xD6);

} // namespace

CommandManagerView::CommandManagerView(Defaults& defaults, CommandLibrary& library, ButtonBars& bars,
                                       TabsAndWindows& tabs, SheetRequests& sheets, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_bars(bars)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_defaults(defaults)
    , m_rows(new CommandTreeModel(defaults, this))
    , m_state(new CommandPanelState(defaults, *m_rows, this))
    , m_actions(std::make_unique<CommandActions>(*m_state, defaults, library, bars, tabs, sheets))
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

    m_tree = new CommandTreeView(*m_state, *m_rows, library, ReorderDropState::shared(), this);
    m_tree->setObjectName(QStringLiteral("commandTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    auto* delegate = new CommandRowDelegate(m_tree);
    delegate->setDropState(&ReorderDropState::shared());
    m_tree->setItemDelegate(delegate);
    new PanelList(m_tree, defaults, QStringLiteral("commands"));
    m_tree->setMouseTracking(true);
    m_tree->viewport()->setMouseTracking(true);
    m_tree->viewport()->installEventFilter(this);
    // Double-click is the primary action; a lone group opens and closes through it.
    m_tree->setExpandsOnDoubleClick(false);
    connect(m_tree, &QTreeView::doubleClicked, this, &CommandManagerView::activate);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CommandManagerView::openContextMenu);
    auto* remove = new QShortcut(QKeySequence::Delete, m_tree, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] { m_actions->deleteSelection(); });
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
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(makeModeSwitch());
    auto* searchPad = new QHBoxLayout;
    searchPad->setContentsMargins(12, 0, 12, 8);
    searchPad->addWidget(searchBox);
    layout->addLayout(searchPad);
    layout->addWidget(m_tree, 1);
    layout->addWidget(makeFooter());

    connect(m_state, &CommandPanelState::selectionChanged, this, &CommandManagerView::updateControls);
    connect(m_state, &CommandPanelState::dialogsChanged, this, [this] {
        presentGroupDialog();
        presentDeleteGroup();
        presentImportMessage();
    });
    m_actions->importCommands = [this] { importCommandsFromFile(); };
    m_actions->exportCommands = [this] { exportCommandsToFile(); };
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &CommandManagerView::updateControls);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &CommandManagerView::updateControls);
    connect(&m_tabs, &TabsAndWindows::activeWindowIDChanged, this, &CommandManagerView::updateControls);
    connect(&m_tabs, &TabsAndWindows::sendToAllTabsChanged, this, &CommandManagerView::updateControls);
    connect(&m_sheets, &SheetRequests::sheetsChanged, this, &CommandManagerView::updateControls);
    connect(&m_sheets, &SheetRequests::windowsChanged, this, &CommandManagerView::updateControls);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == modeKey)
            updateControls();
    });
    updateControls();
}

CommandManagerView::~CommandManagerView()
{
    // Dialogs belong to the window, not to the panel: they go with it.
    delete m_groupDialog.data();
    delete m_deleteAlert.data();
    delete m_importAlert.data();
}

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
    m_actions->activate(ids);
}

void CommandManagerView::feedLibrary()
{
    m_rows->setLibrary(m_library.commands(), m_library.savedGroupPaths());
    if (m_count)
        m_count->setText(countText());
    updateControls();
}

QString CommandManagerView::countText() const
{
    return QStringLiteral("%1 in %2 groups")
        .arg(m_library.commands().size())
        .arg(m_library.allCommandGroups().size());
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

QMenu* CommandManagerView::openContextMenu(const QPoint& position)
{
    const QModelIndex index = m_tree->indexAt(position);
    QSet<QString> ids;
    if (index.isValid() && (m_rows->flags(index) & Qt::ItemIsSelectable)) {
        const QString clicked = m_rows->identifier(index);
        ids = m_state->selection().contains(clicked) ? m_state->selection() : QSet<QString> {clicked};
    }
    const QList<MenuRow> rows = m_actions->menuRows(ids);
    if (rows.isEmpty())
        return nullptr;
    closePreview();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("commandListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    renderMenuRows(*menu, rows);
    menu->popup(m_tree->viewport()->mapToGlobal(position));
    return menu;
}

// Badge, title and counts, then the Add and More menus, built afresh each time they open.
QWidget* CommandManagerView::makeHeader()
{
    auto* header = new QWidget(this);
    m_header = header;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 6);
    row->setSpacing(8);
    row->addWidget(new ProtocolBadge(QStringLiteral("command"), indigo, 22, header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Commands"), header);
    QFont titleFont = sizedFont(font(), 13);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_count = new QLabel(countText(), header);
    m_count->setObjectName(QStringLiteral("commandCount"));
    m_count->setFont(sizedFont(font(), 10.5));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(title);
    titles->addWidget(m_count);
    row->addLayout(titles);
    row->addStretch(1);
    auto menuButton = [this, header](const QString& name, const QString& symbol, const QString& face,
                                     const QString& help, auto rowsOf) {
        auto* button = new QToolButton(header);
        button->setObjectName(name);
        button->setIcon(symbolIcon(symbol));
        button->setText(face);
        button->setToolTip(help);
        button->setAutoRaise(true);
        button->setFixedSize(24, 24);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setStyleSheet(
            QStringLiteral("QToolButton { border-radius: 12px; background: rgba(127,127,127,30); }"
                           "QToolButton::menu-indicator { image: none; }"));
        auto* menu = new QMenu(button);
        connect(menu, &QMenu::aboutToShow, this, [menu, rowsOf] {
            menu->clear();
            renderMenuRows(*menu, rowsOf());
        });
        button->setMenu(menu);
        return button;
    };
    row->addWidget(menuButton(QStringLiteral("commandAddMenu"), QStringLiteral("plus"), QStringLiteral("+"),
                              QStringLiteral("Add \u2014 new command, group, or subgroup"),
                              [this] { return m_actions->addMenuRows(); }));
    row->addWidget(
        menuButton(QStringLiteral("commandMoreMenu"), QStringLiteral("ellipsis"), QStringLiteral("\u2026"),
                   QStringLiteral("More \u2014 expand or collapse all groups, import or export commands"),
                   [this] { return m_actions->moreMenuRows(); }));
    return header;
}

void CommandManagerView::setFloating(bool floating)
{
    m_header->layout()->setContentsMargins(12, floating ? 8 : 12, 12, 6);
}

// Collapse, Dock and Float write the shared mode; the main window places the panel.
QWidget* CommandManagerView::makeModeSwitch()
{
    struct Segment
    {
        const char* title;
        const char* value;
        const char* symbol;
        const char* help;
    };
    static constexpr Segment segments[] = {
        {"Collapse", "collapsible", "sidebar.squares.right",
         "Collapse \u2014 hide the panel to a slim strip; it slides out when you hover"},
        {"Dock", "docked", "sidebar.right", "Dock \u2014 keep the panel open beside the terminal"},
        {"Float", "floating", "macwindow.on.rectangle",
         "Float \u2014 move the panel to its own window you can place anywhere"},
    };
    auto* pad = new QWidget(this);
    auto* outer = new QHBoxLayout(pad);
    outer->setContentsMargins(12, 0, 12, 8);
    auto* box = new QFrame(pad);
    box->setObjectName(QStringLiteral("commandModeSwitch"));
    box->setStyleSheet(
        QStringLiteral("#commandModeSwitch { background: rgba(127,127,127,18); border-radius: 7px; }"
                       "QToolButton { border: none; border-radius: 5px; padding: 2px; }"
                       "QToolButton:checked { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (const Segment& segment : segments) {
        auto* button = new QToolButton(box);
        button->setObjectName(QStringLiteral("mode-%1").arg(QLatin1String(segment.value)));
        button->setText(QString::fromUtf8(segment.title));
        button->setIcon(symbolIcon(QString::fromUtf8(segment.symbol)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setToolTip(QString::fromUtf8(segment.help));
        button->setCheckable(true);
        button->setFont(sizedFont(font(), 10.5));
        button->setFixedHeight(22);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setProperty("modeValue", QLatin1String(segment.value));
        connect(button, &QToolButton::clicked, this,
                [this, value = QString::fromLatin1(segment.value)] { m_defaults.set(modeKey, value); });
        row->addWidget(button);
        m_modeButtons.append(button);
    }
    outer->addWidget(box);
    return pad;
}

QWidget* CommandManagerView::makeFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("commandFooter"));
    footer->setAutoFillBackground(true);
    footer->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(4);
    auto* divider = new QFrame(footer);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 0);
    m_send = new QPushButton(QStringLiteral("Send"), footer);
    m_send->setObjectName(QStringLiteral("sendCommandButton"));
    m_send->setToolTip(QStringLiteral("Send the selected command(s) to the terminal"));
    m_send->setStyleSheet(
        QStringLiteral("QPushButton { background: #34c759; color: white; border-radius: 5px;"
                       " padding: 3px 12px; }"
                       "QPushButton:disabled { background: rgba(52,199,89,90); }"));
    connect(m_send, &QPushButton::clicked, this, [this] { m_actions->sendSelection(); });
    m_edit = new QPushButton(QStringLiteral("Edit"), footer);
    m_edit->setObjectName(QStringLiteral("editCommandButton"));
    m_edit->setToolTip(QStringLiteral("Edit the selected command"));
    connect(m_edit, &QPushButton::clicked, this, [this] { m_actions->editSelection(); });
    m_allTabs = new QCheckBox(QStringLiteral("All tabs"), footer);
    m_allTabs->setObjectName(QStringLiteral("allTabsBox"));
    m_allTabs->setToolTip(QStringLiteral("When checked, commands go to every connected tab"));
    connect(m_allTabs, &QCheckBox::toggled, this, [this](bool on) { m_tabs.setSendToAllTabs(on); });
    for (QWidget* control :
         {static_cast<QWidget*>(m_send), static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_allTabs)})
        control->setFont(sizedFont(font(), 11));
    bar->addWidget(m_send);
    bar->addWidget(m_edit);
    bar->addStretch(1);
    bar->addWidget(m_allTabs);
    column->addLayout(bar);
    auto* hint = new QLabel(QString::fromUtf8(hintText), footer);
    hint->setObjectName(QStringLiteral("commandHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setFont(sizedFont(font(), 10));
    hint->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(hint);
    return footer;
}

void CommandManagerView::updateControls()
{
    if (!m_send)
        return;
    m_send->setEnabled(m_actions->canSend());
    m_edit->setEnabled(m_actions->canEdit());
    if (m_allTabs->isChecked() != m_tabs.sendToAllTabs())
        m_allTabs->setChecked(m_tabs.sendToAllTabs());
    QString mode = m_defaults.string(modeKey).value_or(QString());
    if (mode != u"docked" && mode != u"floating")
        mode = QStringLiteral("collapsible");
    for (QToolButton* button : m_modeButtons) {
        const QString value = button->property("modeValue").toString();
        button->setChecked(value == mode);
        // The own window comes with its scene; until then Float has nowhere to go.
        if (value == u"floating")
            button->setEnabled(m_sheets.canOpenWindow(QStringLiteral("commands")));
    }
}

void CommandManagerView::presentGroupDialog()
{
    presentTextDialog(
        m_groupDialog, m_state->groupDialog().has_value(),
        [this] {
            return TextDialogTexts {QStringLiteral("commandGroupDialog"),
                                    m_state->groupDialogTitle(),
                                    m_state->groupDialogMessage(),
                                    QStringLiteral("Group name"),
                                    m_state->groupNameText(),
                                    m_state->groupDialogButton()};
        },
        window(), this,
        [this](const QString& text) {
            m_state->setGroupNameText(text);
            m_actions->commitGroupDialog();
        },
        [this] { m_state->closeGroupDialog(); });
}

void CommandManagerView::presentDeleteGroup()
{
    const auto path = m_state->deletingGroup();
    presentConfirmAlert(
        m_deleteAlert, path.has_value(),
        [this, &path] {
            return ConfirmTexts {QStringLiteral("deleteGroupAlert"),
                                 CommandPanelState::deleteGroupTitle(*path),
                                 CommandPanelState::deleteGroupMessage(m_actions->deletingGroupCount()),
                                 QStringLiteral("Delete")};
        },
        window(), this, [this] { m_actions->confirmDeleteGroup(); },
        [this] { m_state->askDeleteGroup(std::nullopt); });
}

QMessageBox* CommandManagerView::importMessageBox() const
{
    return m_importAlert;
}

void CommandManagerView::importCommandsFromFile()
{
    const QString path = m_choosers.importFile(window());
    if (path.isEmpty())
        return;
    m_library.importCommandsInBackground(path, this, [this](const std::expected<int, QString>& result) {
        m_state->setImportMessage(CommandPanelState::importResultText(result));
    });
}

void CommandManagerView::exportCommandsToFile()
{
    const QString path = m_choosers.exportFile(window());
    if (path.isEmpty())
        return;
    if (const auto written = m_library.exportCommands(path); !written)
        m_state->setImportMessage(CommandPanelState::exportFailureText(written.error()));
}

// The outcome as the alert's title, with one OK that dismisses it.
void CommandManagerView::presentImportMessage()
{
    const auto message = m_state->importMessage();
    if (!message) {
        if (m_importAlert)
            m_importAlert->close();
        return;
    }
    if (m_importAlert) {
        m_importAlert->setWindowTitle(*message);
        m_importAlert->setText(*message);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::NoIcon, *message, *message, QMessageBox::NoButton, window());
    alert->setObjectName(QStringLiteral("importMessage"));
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("okButton"));
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    connect(alert, &QMessageBox::finished, this, [this] { m_state->setImportMessage(std::nullopt); });
    m_importAlert = alert;
    alert->open();
}
