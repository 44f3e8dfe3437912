/*
 * Builds the compare window and keeps it in step with its CompareState. The controls only call
 * into the state; when it signals a change, refresh() reads the sides, the result and the options
 * back into the widgets, and a jump signal scrolls the table to a row. Shown rows pass from the
 * state into RowsModel, and RowDelegate paints them by reading that model's list directly, while
 * the model's display text serves copying. The side menus are refilled as they open and hand a
 * file's or a tab's text to the state.
 */
#include "gui/compare/CompareConfigsWindow.h"

#include "core/app/TabsAndWindows.h"
#include "core/import/ReadTextFile.h"
#include "core/model/SessionPaths.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/TextLook.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The row tints and the summary counts draw on the same three colours, so an added, removed or
// changed line matches its count. Green, darkened, is also the Compare button's.
const QColor green(52, 199, 89);
const QColor red(255, 59, 48);
const QColor orange(255, 149, 0);

// The colour comes in by value, so the shared constants above keep their full opacity.
QColor alpha(QColor color, double a)
{
    color.setAlphaF(a);
    return color;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// File transfer and web protocols are ruled out by name. A session of another protocol still fails
// while its tab has a file browser or a web page. A protocol added later lands in the default
// branch and counts as a terminal unless it is listed here.
bool isTerminalTab(const TerminalSession& tab)
{
    switch (tab.session().proto) {
    case ConnProtocol::sftp:
    case ConnProtocol::ftp:
    case ConnProtocol::web:
        return false;
    default:
        return !tab.fileBrowser() && !tab.webPage();
    }
}

} // namespace

// The shown rows, one per line; the delegate draws both halves from the row itself.
class RowsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A reset makes the view drop its selection and current row, so refresh() calls this only when
    // the rows really differ.
    void setRows(QList<DiffRow> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const QList<DiffRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A list has no children: a valid parent must give 0, or the model would look like a tree
        // to its views.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
            return {};
        const DiffRow& row = m_rows.at(index.row());
        // The copy action takes this text. A missing side becomes an empty string but the tab
        // stays, so an added line "x" reads as a tab followed by "x" and still lands in the second
        // column when pasted into a sheet.
        return row.left.value_or(QString()) + QLatin1Char('\t') + row.right.value_or(QString());
    }
    // Walks the rows now shown and compares ids, since a position depends on which rows are shown.
    // Gives -1 when the id is not among them, which centreRow() takes as nothing to scroll to.
    int rowOf(qint64 id) const
    {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).id == id)
                return i;
        return -1;
    }

private:
    QList<DiffRow> m_rows;
};

namespace {

// Both halves of a row: the number in 44 pixels, then the line with its changed pieces marked, on
// the background of the row's kind.
class RowDelegate : public QStyledItemDelegate
{
public:
    // Keeps a reference to the model, not a copy of its rows, so the model must live as long as
    // this delegate paints. It needs the whole DiffRow, which data() does not offer.
    RowDelegate(const RowsModel& rows, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_rows(rows)
    { }

    // The two extra pixels are the one-pixel inset that drawHalf() takes off at top and bottom.
    // The table's fixed section size uses the same sum, so change both together.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), QFontMetrics(option.font).height() + 2};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.row() >= m_rows.rows().size())
            return;
        const DiffRow& row = m_rows.rows().at(index.row());
        const QRect all = option.rect;
        // The halves leave one pixel free between them for the dividing line. In a row 801 pixels
        // wide starting at 0, the left half covers 0 to 399, the line sits at 400 and the right
        // half covers 401 to 800.
        const int half = all.width() / 2;
        const QRect left(all.left(), all.top(), half, all.height());
        const QRect right(all.left() + half + 1, all.top(), all.width() - half - 1, all.height());
        painter->save();
        // Goes down first: the tints of the halves are translucent, so the selection still shows
        // through them.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(all, option.palette.highlight());
        const QColor text = option.palette.color(QPalette::Text);
        // The order of the tests decides. A changed row is orange on both sides; a removed line is
        // red on the left only and an added one green on the right only. The opposite half of
        // those two, having no line, falls through to the faint grey made from the text colour. A
        // line present on both sides and unchanged gets no background.
        const auto background = [&](bool leftSide) -> std::optional<QColor> {
            const bool present = leftSide ? row.left.has_value() : row.right.has_value();
            if (row.type == QLatin1String("chg"))
                return alpha(orange, 0.16);
            if (row.type == QLatin1String("del") && leftSide)
                return alpha(red, 0.16);
            if (row.type == QLatin1String("add") && !leftSide)
                return alpha(green, 0.16);
            if (!present)
                return alpha(text, 0.04);
            return std::nullopt;
        };
        // The last colour marks the changed pieces: red for what the left side had, green for what
        // the right side has, over the orange of the row.
        drawHalf(painter, option, left, row.ln, row.left, row.lw, background(true), red);
        drawHalf(painter, option, right, row.rn, row.right, row.rw, background(false), green);
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(all.left() + half, all.top(), all.left() + half, all.bottom());
        painter->restore();
    }

private:
    static void drawHalf(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                         const std::optional<qint64>& number, const std::optional<QString>& line,
                         const std::optional<QList<DiffPiece>>& pieces,
                         const std::optional<QColor>& background, const QColor& pieceColour)
    {
        if (background)
            painter->fillRect(rect, *background);
        const QRect inner = rect.adjusted(6, 1, -6, -1);
        const QFontMetrics metrics(option.font);
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        const QRect numberRect(inner.left(), inner.top(), 44, inner.height());
        if (number)
            painter->drawText(numberRect, Qt::AlignRight | Qt::AlignVCenter, QString::number(*number));
        // QRect::right() is the last pixel inside the rectangle, hence the 1, and 8 is the gap
        // after the number. For a half starting at 0 the number takes 6 to 49 and the text starts
        // at 58.
        int x = numberRect.right() + 1 + 8;
        painter->setPen(option.palette.color(QPalette::Text));
        // A line longer than the half is cut off here instead of running across the divider into
        // the other side.
        painter->setClipRect(QRect(x, inner.top(), inner.right() - x, inner.height()));
        // drawText() with a point takes the baseline, not the top. At the table's row height the
        // inner rectangle is exactly as tall as the font, so the middle term is 0 and the baseline
        // is the top plus the ascent.
        const int baseline = inner.top() + (inner.height() - metrics.height()) / 2 + metrics.ascent();
        // Pieces, when there are any, replace the line as the source of the text. Each is measured
        // and x moves on by that width, so the mark lies exactly under its own piece and the next
        // one follows without a gap.
        if (pieces && !pieces->isEmpty()) {
            for (const DiffPiece& piece : *pieces) {
                const int width = metrics.horizontalAdvance(piece.text);
                if (piece.changed)
                    painter->fillRect(QRect(x, inner.top(), width, inner.height()), alpha(pieceColour, 0.45));
                painter->drawText(x, baseline, piece.text);
                x += width;
            }
        } else {
            painter->drawText(x, baseline, line.value_or(QStringLiteral(" ")));
        }
        // Without this the background and number of the right half, and the divider, would be
        // clipped to the left half's text area.
        painter->setClipping(false);
    }

    const RowsModel& m_rows;
};

} // namespace

// m_state is built from m_services, not from the parameter, which has been moved from by then.
// This works because the header declares m_services before m_state; swapping those two members
// would read services not yet constructed.
CompareConfigsWindow::CompareConfigsWindow(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_state(m_services.scripts, m_services.runner)
{
    setWindowTitle(tr("Compare Configs"));
    setMinimumSize(820, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(12);
    for (const CompareState::Which which : {CompareState::Which::before, CompareState::Which::after}) {
        // The enum value is the index into m_side and m_lines here and in the methods below, so
        // both values have to fit those two-element arrays.
        const int i = int(which);
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        auto* title = new QLabel(which == CompareState::Which::before ? tr("Before") : tr("After"), this);
        title->setFont(sizedFont(title->font(), 13, QFont::DemiBold));
        column->addWidget(title);
        auto* row = new QHBoxLayout;
        m_side[i] = new QToolButton(this);
        m_side[i]->setObjectName(which == CompareState::Which::before ? QStringLiteral("beforeMenu")
                                                                      : QStringLiteral("afterMenu"));
        m_side[i]->setPopupMode(QToolButton::InstantPopup);
        m_side[i]->setMaximumWidth(320);
        // The menu starts empty and is filled each time it is about to show, so it lists the tabs
        // open at that moment.
        m_side[i]->setMenu(new QMenu(m_side[i]));
        connect(m_side[i]->menu(), &QMenu::aboutToShow, this, [this, which] { fillMenu(which); });
        m_lines[i] = new QLabel(this);
        m_lines[i]->setFont(sizedFont(m_lines[i]->font(), 10));
        // A label draws its text in the WindowText role, so the muted placeholder colour is copied
        // into that role.
        QPalette secondary = m_lines[i]->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        m_lines[i]->setPalette(secondary);
        row->addWidget(m_side[i]);
        row->addWidget(m_lines[i]);
        row->addStretch(1);
        column->addLayout(row);
        header->addLayout(column, 1);
    }
    m_compare = new QPushButton(tr("Compare"), this);
    m_compare->setObjectName(QStringLiteral("compareButton"));
    m_compare->setMinimumHeight(32);
    // Green while it can compare; the disabled look stays the style's.
    QPalette tint = m_compare->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        tint.setColor(group, QPalette::Button, green.darker(130));
        tint.setColor(group, QPalette::ButtonText, Qt::white);
    }
    m_compare->setPalette(tint);
    connect(m_compare, &QPushButton::clicked, &m_state, &CompareState::compare);
    header->addWidget(m_compare, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    // Body: the placeholder, or the summary bar and the rows.
    m_body = new QStackedWidget(this);
    m_placeholder = new QLabel(m_body);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    m_placeholder->setContentsMargins(20, 20, 20, 20);
    QPalette placeholderPalette = m_placeholder->palette();
    placeholderPalette.setColor(QPalette::WindowText, placeholderPalette.color(QPalette::PlaceholderText));
    m_placeholder->setPalette(placeholderPalette);
    // The order of adding fixes the page numbers: the placeholder is page 0 and the result page 1.
    // refresh() and showsResult() rely on them.
    m_body->addWidget(m_placeholder);

    auto* result = new QWidget(m_body);
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(14);
    m_counts = new QLabel(result);
    m_counts->setObjectName(QStringLiteral("counts"));
    m_counts->setTextFormat(Qt::RichText);
    bar->addWidget(m_counts);
    bar->addStretch(1);
    // The doubled ampersand shows as a single one; alone it would mark a keyboard mnemonic.
    m_ignoreNoise = new QCheckBox(tr("Ignore timestamps && uptime"), result);
    // Checked before the signal is connected, so this does not call into the state. The refresh at
    // the end of the constructor then takes the value from the state.
    m_ignoreNoise->setChecked(true);
    connect(m_ignoreNoise, &QCheckBox::toggled, &m_state, &CompareState::setIgnoreNoise);
    m_onlyChanges = new QCheckBox(tr("Only changes"), result);
    connect(m_onlyChanges, &QCheckBox::toggled, &m_state, &CompareState::setOnlyChanges);
    m_next = new QPushButton(tr("Next Change"), result);
    connect(m_next, &QPushButton::clicked, &m_state, &CompareState::nextChange);
    m_save = new QPushButton(tr("Save Report…"), result);
    connect(m_save, &QPushButton::clicked, this, &CompareConfigsWindow::saveReport);
    m_clear = new QPushButton(tr("Clear"), result);
    m_clear->setToolTip(tr("Empty Before and After"));
    connect(m_clear, &QPushButton::clicked, &m_state, &CompareState::clear);
    for (QWidget* item :
         std::initializer_list<QWidget*> {m_ignoreNoise, m_onlyChanges, m_next, m_save, m_clear})
        bar->addWidget(item);
    resultLayout->addLayout(bar);
    resultLayout->addWidget(divider(result));
    m_rows = new RowsModel(this);
    m_table = new QTableView(result);
    m_table->setObjectName(QStringLiteral("rowsView"));
    m_table->setModel(m_rows);
    // A view does not own its delegate, so the table is given as the parent to have it deleted
    // along with the table.
    m_table->setItemDelegate(new RowDelegate(*m_rows, m_table));
    m_table->horizontalHeader()->hide();
    // The model has a single column; stretched over the full width, it gives the delegate the
    // whole row to split in two.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Has to come before the section size below, which is measured from this font.
    m_table->setFont(monospacedFont(m_table->font(), 12));
    // Uniform heights: the view never measures every row.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(m_table->font()).height() + 2);
    auto* copy = new QAction(m_table);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut fires only while the table itself has the focus, so copying in another widget
    // is left alone.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        QStringList lines;
        for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
            lines << index.data().toString();
        if (!lines.isEmpty())
            QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    });
    m_table->addAction(copy);
    resultLayout->addWidget(m_table, 1);
    m_body->addWidget(result);
    layout->addWidget(m_body, 1);

    // Connected only now that the widgets exist, since refresh() touches nearly all of them
    // without checking for null.
    connect(&m_state, &CompareState::changed, this, &CompareConfigsWindow::refresh);
    connect(&m_state, &CompareState::jumped, this, &CompareConfigsWindow::centreRow);
    connect(&m_services.tabs, &TabsAndWindows::tabsChanged, this, &CompareConfigsWindow::refresh);

    // A comparison already waiting is put into the state first, so the refresh below opens the
    // window with it.
    if (CompareState::pendingComparison)
        m_state.showDemo(CompareState::pendingComparison->first, CompareState::pendingComparison->second);
    refresh();
}

QToolButton* CompareConfigsWindow::sideButton(CompareState::Which which) const
{
    return m_side[int(which)];
}

QLabel* CompareConfigsWindow::lineCountLabel(CompareState::Which which) const
{
    return m_lines[int(which)];
}

bool CompareConfigsWindow::showsResult() const
{
    return m_body->currentIndex() == 1;
}

// Keeps the order of the tabs and skips null entries. The shared pointers hold the tabs alive for
// as long as the caller keeps the list.
QList<std::shared_ptr<TerminalSession>> CompareConfigsWindow::offeredTabs() const
{
    QList<std::shared_ptr<TerminalSession>> tabs;
    for (const auto& tab : m_services.tabs.tabs())
        if (tab && isTerminalTab(*tab))
            tabs.append(tab);
    return tabs;
}

void CompareConfigsWindow::fillMenu(CompareState::Which which)
{
    QMenu* menu = m_side[int(which)]->menu();
    // Clearing deletes the menu's own actions, and with them the title connections below that have
    // an action as their context, so reopening the menu does not pile them up.
    menu->clear();
    connect(menu->addAction(tr("File or Saved Log…")), &QAction::triggered, this,
            [this, which] { pickFile(which); });
    const auto tabs = offeredTabs();
    if (!tabs.isEmpty())
        menu->addSeparator();
    const auto entry
        = [](const TerminalSession& tab) { return tr("Last show running-config in “%1”").arg(tab.title()); };
    for (const auto& tab : tabs) {
        // The menu keeps its actions until it is next opened. A weak pointer lets a tab closed
        // meanwhile go away, and its entry then does nothing.
        const std::weak_ptr<TerminalSession> weak = tab;
        QAction* action = menu->addAction(entry(*tab));
        connect(action, &QAction::triggered, this, [this, which, weak] {
            // The output is read when the entry is chosen, not when the menu was filled, so lines
            // that arrived in between are included.
            if (const auto tab = weak.lock())
                m_state.takeTab(which, tab->title(), tab->outputText(), QTime::currentTime());
        });
        // A tab renamed while the menu is open renames its entry there and then.
        connect(tab.get(), &TerminalSession::titleChanged, action, [action, weak, entry] {
            if (const auto tab = weak.lock())
                action->setText(entry(*tab));
        });
    }
}

void CompareConfigsWindow::pickFile(CompareState::Which which)
{
    const QString folder = logFolderURL(m_services.defaults);
    // An empty function tests as false and brings up the standard dialog; a supplied one replaces
    // it. An empty path means cancelled and leaves the side as it was.
    const QString path = m_services.chooseFile
        ? m_services.chooseFile(this, folder)
        : QFileDialog::getOpenFileName(this, tr("File or Saved Log…"), folder);
    if (path.isEmpty())
        return;
    m_state.takeFile(which, QFileInfo(path).fileName(), readTextFile(path));
}

void CompareConfigsWindow::saveReport()
{
    const std::optional<ConfigDiffResult>& result = m_state.result();
    // The report belongs to a result, so without one there is nothing to save and no dialog
    // appears.
    if (!result)
        return;
    const QString proposed
        = QDir(logFolderURL(m_services.defaults)).filePath(QStringLiteral("Config compare.txt"));
    const QString path = m_services.chooseSaveFile
        ? m_services.chooseSaveFile(this, proposed)
        : QFileDialog::getSaveFileName(this, tr("Save Report…"), proposed);
    if (!path.isEmpty())
        (void)saveCompareReport(path, result->report);
}

// Takes a row id, not a position, and does nothing when that row is not in the shown list.
void CompareConfigsWindow::centreRow(qint64 rowID)
{
    const int row = m_rows->rowOf(rowID);
    if (row >= 0)
        m_table->scrollTo(m_rows->index(row), QAbstractItemView::PositionAtCenter);
}

// Rewrites the widgets from the state without asking what changed, so it can be called from any
// signal and as often as needed. Steps with side effects, resetting the rows and opening the
// alert, are guarded separately.
void CompareConfigsWindow::refresh()
{
    for (const CompareState::Which which : {CompareState::Which::before, CompareState::Which::after}) {
        const CompareState::Side& side = m_state.side(which);
        m_side[int(which)]->setText(side.name.isEmpty() ? tr("Choose…") : side.name);
        m_lines[int(which)]->setText(
            side.text.isEmpty() ? QString() : tr("%1 lines").arg(CompareState::lineCount(side.text)));
    }
    m_compare->setEnabled(m_state.canCompare());
    m_compare->setToolTip(m_state.canCompare() ? tr("Compare Before and After")
                                               : tr("Pick a Before and an After first"));

    const std::optional<ConfigDiffResult>& result = m_state.result();
    if (!result) {
        m_placeholder->setText(m_state.placeholder());
        m_body->setCurrentIndex(0);
    } else {
        const auto count = [](const QColor& colour, const QString& mark, const QString& text) {
            // The three-argument arg() fills all places in one pass, so a percent sign in the text
            // is not taken for another place. name() gives the form #rrggbb: green, 52, 199, 89,
            // becomes #34c759.
            return QStringLiteral("<span style=\"color:%1\">%2 %3</span>").arg(colour.name(), mark, text);
        };
        QStringList parts {count(green, QStringLiteral("+"), tr("%1 added").arg(result->added)),
                           count(red, QStringLiteral("−"), tr("%1 removed").arg(result->removed)),
                           count(orange, QStringLiteral("⇄"), tr("%1 changed").arg(result->changed))};
        // With 2 added, 1 removed and 3 changed the total is 6 and Next Change is enabled. At 0
        // the three zero counts stay, "No differences" joins them and the button is disabled.
        const qint64 total = result->added + result->removed + result->changed;
        if (total == 0)
            parts << count(palette().color(QPalette::PlaceholderText), QString(), tr("No differences"));
        m_counts->setText(parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")));
        m_ignoreNoise->setToolTip(
            result->ignored >= 1
                ? tr("%1 lines like “Building configuration…” are skipped").arg(result->ignored)
                : QString());
        m_next->setEnabled(total > 0);
        const QList<DiffRow> rows = m_state.shownRows();
        // This method also runs whenever the tabs change. Resetting the model with equal rows
        // would lose the user's selection for nothing.
        if (rows != m_rows->rows())
            m_rows->setRows(rows);
        m_body->setCurrentIndex(1);
    }
    {
        // setChecked() emits toggled, which is wired to the state's setters; unblocked, a refresh
        // would call back into the state it is reading. The braces end the blocking right after
        // the two calls.
        const QSignalBlocker blockNoise(m_ignoreNoise);
        const QSignalBlocker blockOnly(m_onlyChanges);
        m_ignoreNoise->setChecked(m_state.ignoreNoise());
        m_onlyChanges->setChecked(m_state.onlyChanges());
    }
    // While an alert is open no second one is made, however often refresh() runs.
    if (const std::optional<QString> message = m_state.message(); message && !m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, tr("Compare Configs"), tr("Compare Configs"),
                                  QMessageBox::Ok, this);
        m_alert->setObjectName(QStringLiteral("compareAlert"));
        m_alert->setInformativeText(*message);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_alert, &QMessageBox::finished, this, [this] {
            // The box deletes itself on closing, so the pointer must not outlive this call. It is
            // cleared before the message is dismissed, so that a refresh set off by the dismissal
            // finds no alert in the way of a new one.
            m_alert = nullptr;
            m_state.dismissMessage();
        });
        m_alert->open();
    }
}
