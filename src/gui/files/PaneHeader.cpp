#include "gui/files/PaneHeader.h"

#include "gui/platform/Symbols.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* iconButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedWidth(24);
    return button;
}

} // namespace

PaneHeader::PaneHeader(const QString& icon, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(symbolIcon(icon).pixmap(16, 16));
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("paneTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    titleRow->addWidget(symbol);
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    m_extra = new QHBoxLayout;
    m_extra->setSpacing(6);
    titleRow->addLayout(m_extra);
    layout->addLayout(titleRow);

    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(4);
    m_back = iconButton(QStringLiteral("chevron.left"), tr("Back"), this);
    auto* up = iconButton(QStringLiteral("arrow.up"), tr("Up to the parent folder"), this);
    auto* home = iconButton(QStringLiteral("house"), tr("Home folder"), this);
    auto* refresh = iconButton(QStringLiteral("arrow.clockwise"), tr("Refresh"), this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("pathField"));
    m_path->setPlaceholderText(tr("Path"));
    m_path->setToolTip(tr("Type a path and press Return to go there"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11.5);
    m_path->setFont(mono);
    auto* newFolder = iconButton(QStringLiteral("folder.badge.plus"), tr("New Folder"), this);
    for (QWidget* item :
         {static_cast<QWidget*>(m_back), static_cast<QWidget*>(up), static_cast<QWidget*>(home),
          static_cast<QWidget*>(refresh), static_cast<QWidget*>(m_path), static_cast<QWidget*>(newFolder)})
        navigation->addWidget(item);
    layout->addLayout(navigation);
    m_back->setEnabled(false);

    connect(m_back, &QToolButton::clicked, this, &PaneHeader::back);
    connect(up, &QToolButton::clicked, this, &PaneHeader::up);
    connect(home, &QToolButton::clicked, this, &PaneHeader::home);
    connect(refresh, &QToolButton::clicked, this, &PaneHeader::refresh);
    connect(newFolder, &QToolButton::clicked, this, &PaneHeader::newFolder);
    connect(m_path, &QLineEdit::returnPressed, this, &PaneHeader::submitted);
}

void PaneHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

void PaneHeader::setCanGoBack(bool can)
{
    m_back->setEnabled(can);
}

// ---- Footer ---------------------------------------------------------------------------------

PaneFooter::PaneFooter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paneFooter"));
    QFont small = font();
    small.setPointSizeF(10.5);
    setFont(small);
    setFixedHeight(fontMetrics().height() + 6);
}

void PaneFooter::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setToolTip(text);
    update();
}

void PaneFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect area = rect().adjusted(8, 3, -8, -3);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, area.width()));
}

// ---- Drop frame -----------------------------------------------------------------------------

DropHighlight::DropHighlight(const QString& text, QWidget* table)
    : QWidget(table)
    , m_text(text)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(table->rect().adjusted(4, 4, -4, -4));
    table->installEventFilter(this);
    hide();
}

bool DropHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        setGeometry(static_cast<QWidget*>(watched)->rect().adjusted(4, 4, -4, -4));
    return false;
}

void DropHighlight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.08);
    painter.setPen(QPen(accent, 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    QFont headline = font();
    headline.setBold(true);
    painter.setFont(headline);
    const QFontMetrics metrics(headline);
    QRect capsule(0, 0, metrics.horizontalAdvance(m_text) + 16, metrics.height() + 16);
    capsule.moveCenter(rect().center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(capsule, Qt::AlignCenter, m_text);
}

// ---- Sorting --------------------------------------------------------------------------------

FileSortProxy::FileSortProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::UserRole);
}

bool FileSortProxy::naturalLess(const QString& a, const QString& b)
{
    // Runs of digits compare by value, everything else without regard to case.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            QStringView numberA = QStringView(a).mid(i, endA - i);
            QStringView numberB = QStringView(b).mid(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == QLatin1Char('0'))
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.front() == QLatin1Char('0'))
                numberB = numberB.mid(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (const int order = numberA.compare(numberB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b;
}

std::optional<QString> FileSortProxy::naturalKey(const QString& name)
{
    // A run of digits becomes "0", its length without leading zeros as one code unit, then those
    // digits: against a letter it compares as its first digit would (no letter lies between the
    // ASCII digits), against another run by length, then digit by digit. Everything else is folded
    // as naturalLess folds it.
    QString key;
    key.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size();) {
        const QChar c = name[i];
        if (!c.isDigit()) {
            key.append(c.toCaseFolded());
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < name.size() && name[end].isDigit()) {
            if (name[end].unicode() > 0x7f)
                return std::nullopt;
            ++end;
        }
        qsizetype first = i;
        while (end - first > 1 && name[first] == QLatin1Char('0'))
            ++first;
        if (end - first > 0xffff)
            return std::nullopt;
        key.append(QLatin1Char('0'));
        key.append(QChar(char16_t(end - first)));
        key.append(QStringView(name).mid(first, end - first));
        i = end;
    }
    return key;
}

void FileSortProxy::setSourceModel(QAbstractItemModel* source)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_watch))
        disconnect(connection);
    m_watch.clear();
    forgetKeys();
    if (source) {
        // Connected before the base class's handlers, which sort again at once.
        const auto forget = [this] { forgetKeys(); };
        using Model = QAbstractItemModel;
        m_watch = {connect(source, &Model::modelAboutToBeReset, this, forget),
                   connect(source, &Model::modelReset, this, forget),
                   connect(source, &Model::rowsAboutToBeInserted, this, forget),
                   connect(source, &Model::rowsInserted, this, forget),
                   connect(source, &Model::rowsAboutToBeRemoved, this, forget),
                   connect(source, &Model::rowsRemoved, this, forget),
                   connect(source, &Model::rowsAboutToBeMoved, this, forget),
                   connect(source, &Model::rowsMoved, this, forget),
                   connect(source, &Model::layoutAboutToBeChanged, this, forget),
                   connect(source, &Model::layoutChanged, this, forget),
                   connect(source, &Model::dataChanged, this, forget),
                   connect(source, &Model::columnsInserted, this, forget),
                   connect(source, &Model::columnsRemoved, this, forget),
                   connect(source, &Model::columnsMoved, this, forget)};
    }
    QSortFilterProxyModel::setSourceModel(source);
}

void FileSortProxy::forgetKeys() const
{
    m_keys.clear();
    m_keysColumn = -1;
}

FileSortProxy::Key FileSortProxy::keyOf(const QModelIndex& index)
{
    Key key;
    key.folder = index.data(Qt::UserRole + 1).toBool();
    key.value = index.data(Qt::UserRole);
    switch (key.value.typeId()) {
    case QMetaType::QString:
        key.kind = Key::Kind::text;
        if (std::optional<QString> natural = naturalKey(key.value.toString())) {
            key.hasNatural = true;
            key.natural = std::move(*natural);
        }
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        key.kind = Key::Kind::signedNumber;
        key.number = key.value.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        key.kind = Key::Kind::unsignedNumber;
        key.unsignedNumber = key.value.toULongLong();
        break;
    case QMetaType::QDateTime:
        if (const QDateTime date = key.value.toDateTime(); date.isValid()) {
            key.kind = Key::Kind::date;
            key.number = date.toMSecsSinceEpoch();
        }
        break;
    default:
        break;
    }
    return key;
}

const FileSortProxy::Key* FileSortProxy::keyAt(const QModelIndex& index) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source || index.model() != source || index.parent().isValid())
        return nullptr;
    const int rows = source->rowCount();
    if (m_keysColumn != index.column() || m_keys.size() != size_t(rows)) {
        m_keys.clear();
        m_keys.reserve(size_t(rows));
        for (int row = 0; row < rows; ++row)
            m_keys.push_back(keyOf(source->index(row, index.column())));
        m_keysColumn = index.column();
    }
    return index.row() < rows ? &m_keys[size_t(index.row())] : nullptr;
}

bool FileSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const Key* a = keyAt(left);
    const Key* b = a ? keyAt(right) : nullptr;
    if (!a || !b) {
        Key one = keyOf(left);
        Key other = keyOf(right);
        return lessThan(one, other);
    }
    return lessThan(*a, *b);
}

bool FileSortProxy::lessThan(const Key& a, const Key& b) const
{
    if (a.folder != b.folder) {
        // Folders first in either direction: the view reverses what this answers when descending.
        const bool ascending = sortOrder() == Qt::AscendingOrder;
        return ascending ? a.folder : b.folder;
    }
    if (a.kind == Key::Kind::text) {
        if (b.kind == Key::Kind::text && a.hasNatural && b.hasNatural) {
            if (const int order = QStringView(a.natural).compare(QStringView(b.natural)); order != 0)
                return order < 0;
            return a.value.toString() < b.value.toString();
        }
        return naturalLess(a.value.toString(), b.value.toString());
    }
    if (a.kind == b.kind) {
        switch (a.kind) {
        case Key::Kind::signedNumber:
        case Key::Kind::date:
            return a.number < b.number;
        case Key::Kind::unsignedNumber:
            return a.unsignedNumber < b.unsignedNumber;
        default:
            break;
        }
    }
    return QVariant::compare(a.value, b.value) == QPartialOrdering::Less;
}

// ---- Tables -------------------------------------------------------------------------------

namespace filetable {

QTableView* make(const QString& name, QAbstractItemModel* sorted, const QList<int>& widths, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(sorted);
    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragOnly);
    table->viewport()->setAcceptDrops(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < widths.size(); ++column)
        table->setColumnWidth(column, widths[column]);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    return table;
}

QSet<QString> selectedPaths(const QTableView* table)
{
    QSet<QString> paths;
    for (const QModelIndex& row : table->selectionModel()->selectedRows())
        paths.insert(row.data(Qt::UserRole + 2).toString());
    return paths;
}

void select(QTableView* table, const QSet<QString>& paths)
{
    if (selectedPaths(table) == paths)
        return;
    QAbstractItemModel* rows = table->model();
    QItemSelection selection;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        if (paths.contains(index.data(Qt::UserRole + 2).toString()))
            selection.select(index, rows->index(row, rows->columnCount() - 1));
    }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

QStringList pathsAt(const QTableView* table, const QPoint& position, const QSet<QString>& selection)
{
    const QModelIndex clicked = table->indexAt(position);
    if (!clicked.isValid())
        return {};
    if (table->selectionModel()->isRowSelected(clicked.row(), QModelIndex()))
        return QStringList(selection.begin(), selection.end());
    return {clicked.data(Qt::UserRole + 2).toString()};
}

bool dragEvent(QEvent* event, DropHighlight* frame, const std::function<bool(const QMimeData&)>& accepts,
               const std::function<void(const QMimeData&)>& drop)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (!accepts(*drag->mimeData()))
            return false;
        drag->acceptProposedAction();
        frame->show();
        frame->raise();
        return true;
    }
    case QEvent::DragLeave:
        frame->hide();
        return false;
    case QEvent::Drop: {
        auto* dropped = static_cast<QDropEvent*>(event);
        frame->hide();
        if (!accepts(*dropped->mimeData()))
            return false;
        dropped->acceptProposedAction();
        drop(*dropped->mimeData());
        return true;
    }
    default:
        return false;
    }
}

} // namespace filetable

// ---- Name question --------------------------------------------------------------------------

void askForName(QWidget* parent, const QString& title, const QString& text,
                std::function<void(const QString&)> done)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("nameDialog"));
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* field = new QLineEdit(text, dialog);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(QObject::tr("Name"));
    field->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(heading);
    layout->addWidget(field);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [field, done = std::move(done)] { done(field->text()); });
    dialog->open();
}

// ---- Drag text ------------------------------------------------------------------------------

namespace remotedrag {

QString text(const QStringList& paths)
{
    QStringList lines;
    for (const QString& path : paths)
        lines << QString::fromLatin1(prefix) + path;
    return lines.join(QLatin1Char('\n'));
}

QStringList paths(const QString& text)
{
    QStringList found;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String(prefix)))
            found << line.mid(int(qstrlen(prefix)));
    return found;
}

} // namespace remotedrag
