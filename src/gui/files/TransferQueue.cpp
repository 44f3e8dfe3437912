/*
 * Shows a file browser's transfers as a resizable strip: a drag handle, a header with count and
 * buttons, and a list painted by a delegate. TransferListModel copies the browser model's list,
 * follows its signals and keeps the count of active transfers, which the header reads instead of
 * walking the rows. Progress reaches the screen through frame timers: the first change shows at
 * once, later ones wait for the frame's end. The list view, the row model and the header take
 * their timers from one clock, owned by the row model, so that model has to be built first. The
 * list's height travels through the settings: the handle writes it, and the strip resizes when the
 * setting reports a change.
 */
#include "gui/files/TransferQueue.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/files/FileTexts.h"
#include "gui/platform/DragResize.h"
#include "gui/platform/Symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

namespace {

// The handle writes this key and the strip listens for it; that shared key is the whole link
// between a drag and the list's new height.
const QString& heightKey = settingKeys::transferQueueHeight.name;
// Has to hold what paint() lays out: a 2 pixel inset, then text and bar down to 40 pixels below
// it, so 42 of these 46 are used.
constexpr int rowHeight = 46;

using Kind = Transfer::State::Kind;

// Decides what the header counts as in progress. The delegate tests the same two kinds itself for
// its button, so a new active kind has to be added there too.
bool isActive(const Transfer& transfer)
{
    return transfer.state().kind == Kind::queued || transfer.state().kind == Kind::running;
}

// The strip's top edge: dragging it up makes the list taller.
class QueueResizeHandle : public QWidget
{
public:
    // Keeps a reference to the settings, which have to outlive the handle.
    explicit QueueResizeHandle(Defaults& defaults, QWidget* parent)
        : QWidget(parent)
        , m_defaults(defaults)
    {
        setObjectName(QStringLiteral("transferQueueHandle"));
        setFixedHeight(5);
        setCursor(Qt::SizeVerCursor);
        setToolTip(QObject::tr("Drag to resize the transfer list"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 2, width(), 1), palette().color(QPalette::Mid));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // Taken in screen coordinates because the handle itself moves while the list grows; a
        // position relative to the widget would shift under the pointer.
        m_pressY = event->globalPosition().y();
        m_start.reset();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double moved = event->globalPosition().y() - m_pressY;
        // A press that moves less than a pixel writes nothing. Once the drag has begun, small
        // distances count too, so the list can return to its starting height.
        if (!m_start && std::abs(moved) < 1)
            return;
        // The height is read when the drag starts and then held, and each move is measured from
        // the press, so rounding does not add up over a long drag.
        if (!m_start)
            m_start = TransferQueue::storedHeight(m_defaults);
        // Up is a smaller y, hence the minus sign: pressed at 600 and now at 570, moved is -30,
        // and a start of 200 asks for 230. Setting the value resizes nothing here; the strip does
        // that when it hears of the change.
        m_defaults.set(
            heightKey,
            draggedLength(*m_start, -moved, TransferQueue::minimumHeight, TransferQueue::maximumHeight));
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_start.reset(); }

private:
    Defaults& m_defaults;
    double m_pressY = 0;
    std::optional<double> m_start;
};

// Every row has the same height, so a changed row only needs repainting. QListView lays out every
// row again for each change instead, which on a queue of 50,000 files took half of the main thread.
//
// It also lays out every row again after each insert, at the next paint. Planning a big tree appends
// rows on every pass, so a long list was laid out once a frame, each time longer: after a layout, a
// list of `rowsPerMs` rows or more lets appended rows wait a millisecond per `rowsPerMs` rows (a
// list of 50,000 rows a second), which keeps the layouts' share of the main thread the same at any
// length. Rows that wait sit below the laid-out ones and only lack their place in the scroll range.
class TransferListView : public QListView
{
public:
    // With whole-number division, 849 rows give a rest of 16 ms, which is not above frameMs, so
    // appended rows start to wait at 850 rows. A list of 50,000 rests for 1000 ms.
    static constexpr int rowsPerMs = 50;

    TransferListView(WaitScheduler& clock, QWidget* parent)
        : QListView(parent)
        , m_resting(clock, [this] { layOutWaiting(); })
    {
        m_resting.setSingleShot(true);
    }

protected:
    // Calls the grandparent on purpose, passing over QListView's own handling. That holds only
    // while the delegate's sizeHint() gives one fixed height; rows that could change height would
    // need the layout again.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override
    {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }

    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        // The model already contains the new rows here, so an append is an insert whose last row
        // is the model's last row.
        const bool appended = !parent.isValid() && end == model()->rowCount() - 1;
        if (appended && m_resting.isActive() && restMs() > TransferListModel::frameMs) {
            // Keeping the first waiting row is enough: waiting rows are all appended, so they run
            // without a gap from there to the end of the model.
            if (m_firstWaiting < 0)
                m_firstWaiting = start;
            return;
        }
        // An insert in the middle, a short list or a finished rest ends up here. Rows still
        // waiting are handed over first, and a new rest begins after the layout has been told.
        layOutWaiting();
        QListView::rowsInserted(parent, start, end);
        rest();
    }

    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override
    {
        // QListView's bookkeeping of a removal expects to know every row.
        layOutWaiting();
        QListView::rowsAboutToBeRemoved(parent, start, end);
    }

    void reset() override
    {
        // After a reset the view starts over from the whole model, so a remembered row number
        // would point into the old list.
        m_firstWaiting = -1;
        QListView::reset();
    }

private:
    qint64 restMs() const { return model()->rowCount() / rowsPerMs; }
    void rest()
    {
        // Short lists never start the timer, which makes rowsInserted() pass their rows on
        // directly.
        if (const qint64 ms = restMs(); ms > TransferListModel::frameMs)
            m_resting.start(ms);
    }
    void layOutWaiting()
    {
        // Clears the mark before the call, so the same rows are not reported twice. If rows 1000
        // to 1099 and then 1100 to 1299 waited, one call reports 1000 to 1299.
        if (const int first = std::exchange(m_firstWaiting, -1); first >= 0) {
            QListView::rowsInserted({}, first, model()->rowCount() - 1);
            // Rests again after a late layout, so a stream of appends keeps to the same pace
            // instead of getting a layout for the next insert.
            rest();
        }
    }

    ClockTimer m_resting;
    // The first appended row the layout has not heard of, or -1.
    int m_firstWaiting = -1;
};

} // namespace

// ---- Texts ----------------------------------------------------------------------------------

namespace transfertext {

QString status(const Transfer& transfer)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    // Has no default case, so a compiler can warn when a new kind is added without a text.
    switch (transfer.state().kind) {
    case Kind::queued:
        return QObject::tr("Waiting") + dot + filetext::bytes(transfer.size);
    case Kind::running:
        return filetext::bytes(transfer.transferred()) + QObject::tr(" of ") + filetext::bytes(transfer.size)
            + dot + filetext::bytes(quint64(transfer.bytesPerSecond())) + QStringLiteral("/s");
    case Kind::done:
        return QObject::tr("Done") + dot + filetext::bytes(transfer.size);
    case Kind::skipped:
        return QObject::tr("Skipped (already exists)");
    case Kind::cancelled:
        return QObject::tr("Cancelled");
    case Kind::failed:
        return QObject::tr("Failed: ") + transfer.state().message;
    }
    return {};
}

// Walks the whole list, which is why the header passes its kept numbers to the overload below.
QString count(const QList<std::shared_ptr<Transfer>>& transfers)
{
    return count(
        std::count_if(transfers.begin(), transfers.end(), [](const auto& t) { return isActive(*t); }),
        transfers.size());
}

QString count(qsizetype active, qsizetype total)
{
    // The order of the tests matters: 3 active of 10 gives "3 in progress", 0 of 10 gives "All
    // done" even if some failed or were cancelled, and 0 of 0 gives the hint.
    if (active > 0)
        return QString::number(active) + QObject::tr(" in progress");
    if (total > 0)
        return QObject::tr("All done");
    return QObject::tr("Drag files between the panes to copy them");
}

QString destination(const Transfer& transfer)
{
    if (transfer.direction == Transfer::Direction::upload)
        return transfer.remotePath;
    return filetext::shownPath(transfer.localURL.toLocalFile());
}

// Gives the local path in full, unlike destination(), which passes it through shownPath() to be
// displayed.
QString tooltip(const Transfer& transfer)
{
    const QString local = transfer.localURL.toLocalFile();
    if (transfer.direction == Transfer::Direction::upload)
        return QObject::tr("Upload") + QStringLiteral("\n") + QObject::tr("From: ") + local
            + QStringLiteral("\n") + QObject::tr("To: ") + transfer.remotePath;
    return QObject::tr("Download") + QStringLiteral("\n") + QObject::tr("From: ") + transfer.remotePath
        + QStringLiteral("\n") + QObject::tr("To: ") + local;
}

} // namespace transfertext

// ---- The item model -------------------------------------------------------------------------

TransferListModel::TransferListModel(FileBrowserModel& model, std::shared_ptr<WaitScheduler> clock,
                                     QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemWaitScheduler>())
    , m_frame(*m_clock, [this] { flushChanged(); })
{
    // Our own copy, changed in place: sharing the model's list would copy all of it at its next
    // append, once per queued file of a big tree.
    m_frame.setSingleShot(true);
    // The timer is built on *m_clock, so m_clock has to stay declared before m_frame in the class.
    m_frame.setInterval(frameMs);
    const QList<std::shared_ptr<Transfer>>& transfers = model.transfers();
    m_rows.reserve(transfers.size());
    for (const std::shared_ptr<Transfer>& transfer : transfers)
        m_rows.append(transfer);
    // Runs after the copy is filled, because it reads the transfers out of m_rows. It sets the
    // starting active count for transfers that were queued before this object existed.
    watch(0, int(m_rows.size()));
    connect(&model, &FileBrowserModel::transfersInserted, this, [this](int first, int count) {
        // Has to come before m_rows changes, since views may still ask for the old row count at
        // this point.
        beginInsertRows({}, first, first + count - 1);
        // Compared before the loop below makes m_rows longer; afterwards an append could not be
        // told from an insert in the middle.
        const bool atEnd = first == m_rows.size();
        for (int row = first; row < first + count; ++row)
            m_rows.insert(row, m_model.transfers().at(row));
        // Appended rows keep the others where they were.
        if (!atEnd)
            m_rowOf.clear();
        // Counted before the views hear of the rows.
        watch(first, count);
        endInsertRows();
    });
    connect(&model, &FileBrowserModel::transfersRemoved, this, [this](int first, int count) {
        beginRemoveRows({}, first, first + count - 1);
        // Drops everything kept under the transfer's address while m_rows still holds it. An entry
        // left in m_changed would be looked up at the end of the frame for a row that is gone.
        for (int row = first; row < first + count; ++row) {
            const Transfer* transfer = m_rows.at(row).get();
            disconnect(transfer, nullptr, this, nullptr);
            if (m_wasActive.take(transfer))
                --m_activeCount;
            m_changed.remove(transfer);
        }
        // Lets go of the transfers, so it follows the loop that uses their pointers. The rows
        // below move up, which makes the whole row index out of date.
        m_rows.remove(first, count);
        m_rowOf.clear();
        endRemoveRows();
    });
}

// Takes rows that are already in m_rows into the bookkeeping: row index, last known activity,
// active count and change signal. Removal undoes the same four.
void TransferListModel::watch(int first, int count)
{
    for (int row = first; row < first + count; ++row) {
        Transfer* transfer = m_rows.at(row).get();
        // An emptied index stays empty here, so that rowOf() rebuilds it in full. Row 0 may start
        // a new one: for a first fill it becomes complete, and for an insert at the front its size
        // falls short of the list's and rowOf() still rebuilds it.
        if (!m_rowOf.isEmpty() || row == 0)
            m_rowOf.insert(transfer, row);
        const bool active = isActive(*transfer);
        m_wasActive.insert(transfer, active);
        m_activeCount += active;
        // Naming this object as the receiver ends the connection when it is destroyed and lets the
        // removal code disconnect by sender and receiver.
        connect(transfer, &Transfer::changed, this, [this, transfer] { transferChanged(transfer); });
    }
}

// Handles two things at different speeds: the active count is corrected and announced at once,
// while the row's repaint is held to the frame.
void TransferListModel::transferChanged(const Transfer* transfer)
{
    const bool active = isActive(*transfer);
    bool& was = m_wasActive[transfer];
    // Going from queued to running changes nothing, as both are active; running to done takes one
    // off. Count and remembered state are updated before the signal, because the header reads the
    // count inside it.
    if (was != active) {
        m_activeCount += active ? 1 : -1;
        was = active;
        Q_EMIT activeCountChanged();
    }
    // A file a few milliseconds long changes its row several times: each repaint costs more than
    // the copy. The first change of a frame shows at once, the rest when it ends.
    if (m_frame.isActive()) {
        // A set, so a transfer that changes ten times within the frame is repainted once at its
        // end.
        m_changed.insert(transfer);
        return;
    }
    const int at = rowOf(transfer);
    if (at >= 0)
        Q_EMIT dataChanged(index(at), index(at));
    m_frame.start();
}

// Ends a frame by sending the collected changes and starting the next one. With nothing collected
// the timer stays off, so the next change after a quiet spell shows at once.
void TransferListModel::flushChanged()
{
    if (m_changed.isEmpty())
        return;
    // Emptied before the signals go out, so a change recorded by a listener goes into a fresh set
    // and not into the one being walked.
    const QSet<const Transfer*> changed = std::exchange(m_changed, {});
    for (const Transfer* transfer : changed) {
        const int at = rowOf(transfer);
        if (at >= 0)
            Q_EMIT dataChanged(index(at), index(at));
    }
    // Changes that keep coming wait for the end of the next frame.
    m_frame.start();
}

int TransferListModel::rowOf(const Transfer* transfer)
{
    // Equal sizes mean the index is complete. After removing 3 of 10 rows it holds 0 entries
    // against 7, so the first lookup walks the list once and later ones are plain hash reads. This
    // relies on no transfer being listed twice; the sizes would then never match.
    if (m_rowOf.size() != m_rows.size()) {
        m_rowOf.clear();
        for (int row = 0; row < m_rows.size(); ++row)
            m_rowOf.insert(m_rows.at(row).get(), row);
    }
    return m_rowOf.value(transfer, -1);
}

int TransferListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Transfer& transfer = *m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return transfer.name;
    case Qt::ToolTipRole:
        return transfertext::tooltip(transfer);
    case transferRole:
        // Hands out the bare address without a share in ownership. The delegate casts it back with
        // static_cast, so both sides have to agree that it is a Transfer*.
        return QVariant::fromValue(static_cast<void*>(m_rows.at(index.row()).get()));
    default:
        return {};
    }
}

// Null for a row outside the list, so callers can pass an unchecked number.
Transfer* TransferListModel::transferAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).get() : nullptr;
}

// ---- The row --------------------------------------------------------------------------------

TransferRowDelegate::TransferRowDelegate(FileBrowserModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_uploadArrow(symbolIcon(QStringLiteral("arrow.up.circle.fill"), QColor(0x0a, 0x84, 0xff)))
    , m_downloadArrow(symbolIcon(QStringLiteral("arrow.down.circle.fill"), QColor(0x30, 0xb0, 0x50)))
    , m_cancel(symbolIcon(QStringLiteral("xmark.circle")))
    , m_retry(symbolIcon(QStringLiteral("arrow.clockwise.circle")))
{ }

// Takes the full item rectangle, not paint()'s inset one. For a 400 by 46 row at the origin,
// right() is 399, so the button covers x 371 to 390 and y 13 to 32. Painting, clicks and tooltips
// all use it, which keeps the picture and the target together.
QRect TransferRowDelegate::buttonRect(const QRect& row)
{
    return QRect(row.right() - 28, row.top() + (row.height() - 20) / 2, 20, 20);
}

QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The same height for any row: the view's uniform sizes and its shortcut for changed rows
    // depend on it.
    return QSize(option.rect.width(), rowHeight);
}

void TransferRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    auto* transfer = static_cast<Transfer*>(index.data(TransferListModel::transferRole).value<void*>());
    if (!transfer)
        return;
    // Pen, brush, font and antialiasing all change below; restoring them keeps one row's settings
    // from leaking into the next.
    painter->save();
    const QRect row = option.rect.adjusted(10, 2, -10, -2);
    const bool upload = transfer->direction == Transfer::Direction::upload;
    const QIcon& arrow = upload ? m_uploadArrow : m_downloadArrow;
    arrow.paint(painter, QRect(row.left(), row.top() + (row.height() - 18) / 2, 18, 18));

    const Kind kind = transfer->state().kind;
    const bool hasButton = kind != Kind::done && kind != Kind::skipped;
    const int left = row.left() + 28;
    // Text and bar stop 10 pixels before the button, or use its room when there is none: in a 400
    // wide row, right is 361 with a button and 379 without.
    const int right = (hasButton ? buttonRect(option.rect).left() : row.right()) - 10;
    const QPalette& palette = option.palette;

    QFont small = option.font;
    small.setPointSizeF(10.5);
    const QFontMetrics smallMetrics(small);
    const QString status = transfertext::status(*transfer);
    // The status gets at most half of the line, so the name keeps the rest. With left 38 and right
    // 361, a 200 wide status is cut to 161 and the name has 152.
    const int statusWidth = std::min(smallMetrics.horizontalAdvance(status), (right - left) / 2);
    painter->setFont(option.font);
    painter->setPen(palette.color(QPalette::Text));
    const QRect nameRect(left, row.top(), right - left - statusWidth - 10, 16);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(option.font).elidedText(transfer->name, Qt::ElideRight, nameRect.width()));
    painter->setFont(small);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(QRect(right - statusWidth, row.top(), statusWidth, 16),
                      Qt::AlignRight | Qt::AlignVCenter,
                      smallMetrics.elidedText(status, Qt::ElideRight, statusWidth));

    // The bar, tinted by state.
    QColor tint = palette.color(QPalette::Highlight);
    if (kind == Kind::done)
        tint = QColor(0x30, 0xb0, 0x50);
    else if (kind == Kind::skipped || kind == Kind::cancelled)
        tint = QColor(0x8e, 0x8e, 0x93);
    else if (kind == Kind::failed)
        tint = QColor(0xff, 0x3b, 0x30);
    const QRect bar(left, row.top() + 19, right - left, 5);
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(palette.color(QPalette::Mid));
    painter->drawRoundedRect(bar, 2.5, 2.5);
    const double fraction = transfer->fraction();
    if (fraction > 0) {
        painter->setBrush(tint);
        // A floating-point rectangle, so slow progress moves the bar by parts of a pixel: half of
        // a 323 wide bar is 161.5.
        painter->drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), 2.5,
                                 2.5);
    }

    QFont tiny = option.font;
    tiny.setPointSizeF(10);
    painter->setFont(tiny);
    // The bar was drawn without a pen, and QPainter draws no text in that state, so the pen has to
    // be set again.
    painter->setPen(palette.color(QPalette::PlaceholderText));
    const QRect destination(left, row.top() + 26, right - left, 14);
    painter->drawText(
        destination, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(tiny).elidedText(QStringLiteral("\u2192 ") + transfertext::destination(*transfer),
                                      Qt::ElideMiddle, destination.width()));

    if (hasButton) {
        // The four kinds with a button split in two: queued and running can be cancelled, failed
        // and cancelled can be retried. editorEvent() acts on the same split.
        const bool active = kind == Kind::queued || kind == Kind::running;
        (active ? m_cancel : m_retry).paint(painter, buttonRect(option.rect));
    }
    painter->restore();
}

// Reacts to the release of the left button inside the button's rectangle; other events return
// false and stay with the view.
bool TransferRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !buttonRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    auto* transfer = static_cast<Transfer*>(index.data(TransferListModel::transferRole).value<void*>());
    if (!transfer)
        return false;
    // The item carries a bare pointer, while the model's calls are given its shared one, so the
    // list is searched for it. A transfer that has left the model is not found and the click does
    // nothing. The walk happens once per click, not per paint.
    for (const std::shared_ptr<Transfer>& held : m_model.transfers()) {
        if (held.get() != transfer)
            continue;
        const Kind kind = held->state().kind;
        if (kind == Kind::queued || kind == Kind::running)
            m_model.cancelTransfer(held);
        else if (kind == Kind::failed || kind == Kind::cancelled)
            m_model.retryTransfer(held);
        // Also reached for done and skipped rows: a click where their button would be counts as
        // handled without an action.
        return true;
    }
    return false;
}

bool TransferRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    auto* transfer = static_cast<Transfer*>(index.data(TransferListModel::transferRole).value<void*>());
    if (transfer && buttonRect(option.rect).contains(event->pos())) {
        const Kind kind = transfer->state().kind;
        // Rows without a button fall through to the base class, which shows the model's tooltip
        // with both paths.
        if (kind != Kind::done && kind != Kind::skipped) {
            const bool active = kind == Kind::queued || kind == Kind::running;
            QToolTip::showText(event->globalPos(), active ? tr("Cancel this transfer") : tr("Try again"),
                               view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- The strip ------------------------------------------------------------------------------

TransferQueue::TransferQueue(FileBrowserModel& model, Defaults& defaults, QWidget* parent,
                             std::shared_ptr<WaitScheduler> clock)
    : QWidget(parent)
    , m_model(model)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("transferQueue"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Added to the layout first, which puts it on the strip's top edge, where dragging up means
    // taller.
    m_handle = new QueueResizeHandle(defaults, this);
    layout->addWidget(m_handle);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(symbolIcon(QStringLiteral("arrow.up.arrow.down")).pixmap(14, 14));
    auto* title = new QLabel(tr("Transfers"), header);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("transferCount"));
    QFont countFont = m_count->font();
    countFont.setPointSizeF(11);
    m_count->setFont(countFont);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    m_cancelAll = new QPushButton(tr("Cancel All"), header);
    m_clearFinished = new QPushButton(tr("Clear Finished"), header);
    row->addWidget(symbol);
    row->addWidget(title);
    row->addWidget(m_count);
    row->addStretch();
    row->addWidget(m_cancelAll);
    row->addWidget(m_clearFinished);
    layout->addWidget(header);

    // Built before the list, which needs its clock.
    m_rows = new TransferListModel(model, std::move(clock), this);
    m_list = new TransferListView(m_rows->clock(), this);
    m_list->setObjectName(QStringLiteral("transferList"));
    m_list->setModel(m_rows);
    // A view does not own its delegate, so the list is made its parent to have it deleted along
    // with it.
    m_list->setItemDelegate(new TransferRowDelegate(model, m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    layout->addWidget(m_list);

    connect(m_cancelAll, &QPushButton::clicked, &model, &FileBrowserModel::cancelAll);
    connect(m_clearFinished, &QPushButton::clicked, &model, &FileBrowserModel::clearFinished);
    // Listens to the row model and not to the browser model: by the time these signals arrive, the
    // active count already includes the change.
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &TransferQueue::refreshHeader);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &TransferQueue::refreshHeader);
    // A queue of small files changes the count once per file: the text, its layout and its shaping
    // follow at most once a frame, the first change at once and the rest when the frame ends. An
    // empty queue ("All done") and rows that come or go show at once.
    m_headerFrame = std::make_unique<ClockTimer>(m_rows->clock(), [this] {
        // If no change came during the frame, the timer is not started again and the next change
        // is shown without waiting.
        if (std::exchange(m_headerStale, false)) {
            refreshHeader();
            m_headerFrame->start();
        }
    });
    m_headerFrame->setSingleShot(true);
    m_headerFrame->setInterval(TransferListModel::frameMs);
    connect(m_rows, &TransferListModel::activeCountChanged, this, [this] {
        if (m_rows->activeCount() > 0 && m_headerFrame->isActive()) {
            m_headerStale = true;
            return;
        }
        refreshHeader();
        m_headerFrame->start();
    });
    // Serves this strip's own handle as well as changes made elsewhere to the same settings.
    connect(&defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == heightKey)
            applyHeight();
    });
    // Transfers already present and the stored height send no signal, so both are applied once by
    // hand.
    refreshHeader();
    applyHeight();
}

// Returns the stored value as it is, without limits; applyHeight() applies those for the display.
double TransferQueue::storedHeight(const Defaults& defaults)
{
    return setting(defaults, settingKeys::transferQueueHeight);
}

// Limits and rounds the stored number, which may lie outside the range: 20 becomes 60, 900 becomes
// 500 and 212.6 becomes 213.
void TransferQueue::applyHeight()
{
    m_list->setFixedHeight(
        int(std::lround(std::clamp(storedHeight(m_defaults), minimumHeight, maximumHeight))));
}

void TransferQueue::refreshHeader()
{
    // Whatever was waiting is shown by this call, for instance when rows arrive in mid-frame, so
    // the frame's end need not refresh again.
    m_headerStale = false;
    // Kept by the rows as they change: no walk over a queue of thousands for every progress step.
    const int active = m_rows->activeCount();
    const int total = m_rows->rowCount();
    m_count->setText(transfertext::count(active, total));
    m_cancelAll->setEnabled(active > 0);
    // The difference is the number of finished rows: 10 rows with 10 active leave nothing to
    // clear.
    m_clearFinished->setEnabled(total > active);
}
