#include "gui/compose/ComposeTextView.h"

#include "core/compose/CharacterChecks.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "gui/compose/LineNumberRuler.h"
#include "gui/platform/KeyShortcuts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace {

const QString skipCommentsKey = QStringLiteral("composeSkipComments");

bool needsGraphemeScan(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 || c == u'\t')
            return true;
    return false;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

// The model's way into this editor; it goes with the editor.
class ComposeTextView::Link final : public ComposeEditorLink
{
public:
    explicit Link(ComposeTextView* view)
        : m_view(view)
    { }
    void detach() { m_view = nullptr; }
    QString editorText() const override { return m_view ? m_view->composeText() : QString(); }
    bool replaceAllText(const QString& text) override { return m_view && m_view->replaceAllText(text); }
    bool takeFocus() override
    {
        if (!m_view || !m_view->isVisible() || !m_view->window())
            return false;
        QWidget* window = m_view->window();
        window->raise();
        window->activateWindow();
        m_view->setFocus(Qt::OtherFocusReason);
        return true;
    }
    ComposeTextView* view() const { return m_view; }

private:
    ComposeTextView* m_view;
};

ComposeTextView::ComposeTextView(ComposeState& state, Defaults& defaults, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_state(state)
    , m_defaults(defaults)
    , m_link(std::make_shared<Link>(this))
{
    setObjectName(QStringLiteral("composeEditor"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setCursorWidth(2);
    setTabChangesFocus(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(6);
    setPlainText(m_state.text());
    document()->setUndoRedoEnabled(true);

    m_ruler = new LineNumberRuler(*this);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("composeFindField"));
    m_find->setPlaceholderText(tr("Find"));
    m_find->setClearButtonEnabled(true);
    m_find->setFixedWidth(220);
    m_find->hide();
    connect(m_find, &QLineEdit::returnPressed, this, &ComposeTextView::findNext);
    m_find->installEventFilter(this);

    connect(document(), &QTextDocument::contentsChange, this, &ComposeTextView::followChange);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposeTextView::edited);
    m_marksTimer = new QTimer(this);
    m_marksTimer->setSingleShot(true);
    m_marksTimer->setInterval(0);
    connect(m_marksTimer, &QTimer::timeout, this, &ComposeTextView::refreshMarks);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        scheduleMarks();
        m_ruler->update();
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, &ComposeTextView::scheduleMarks);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            m_ruler->scroll(0, dy);
        else
            m_ruler->update(0, rect.y(), m_ruler->width(), rect.height());
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ComposeTextView::scheduleMarks);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewport()->update(); });
    connect(document(), &QTextDocument::blockCountChanged, this, &ComposeTextView::updateRuler);
    connect(&m_state, &ComposeState::textChanged, this, &ComposeTextView::syncFromModel);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == skipCommentsKey)
            scheduleMarks();
    });
    applyStyle(font());
    updateRuler();
    linkToModel();
}

ComposeTextView::~ComposeTextView()
{
    m_link->detach();
    disconnect(document(), nullptr, this, nullptr);
}

std::shared_ptr<ComposeEditorLink> ComposeTextView::link() const
{
    return m_link;
}

ComposeTextView* ComposeTextView::of(const std::shared_ptr<ComposeEditorLink>& link)
{
    const auto* own = dynamic_cast<const Link*>(link.get());
    return own ? own->view() : nullptr;
}

namespace {

// Line feeds where the document keeps paragraph and line separators.
QString withLineFeeds(QString text)
{
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text;
}

} // namespace

QString ComposeTextView::composeText() const
{
    // The raw text keeps no-break spaces (the plain text would turn them into spaces). A large
    // text is not read whole at every key: each change is applied to a copy kept here.
    if (!m_shadowValid) {
        m_shadow = withLineFeeds(document()->toRawText());
        m_shadowValid = true;
    }
    return m_shadow;
}

void ComposeTextView::followChange(int position, int removed, int added)
{
    if (!m_shadowValid)
        return;
    const int length = document()->characterCount() - 1;
    if (position < 0 || position > m_shadow.size()) {
        m_shadowValid = false;
        return;
    }
    // The counts may take in the document's last separator, which the text does not have.
    QTextCursor inserted(document());
    inserted.setPosition(std::min(position, length));
    inserted.setPosition(std::min(position + added, length), QTextCursor::KeepAnchor);
    m_shadow.replace(position, std::min<qsizetype>(removed, m_shadow.size() - position),
                     withLineFeeds(inserted.selectedText()));
    if (m_shadow.size() != length)
        m_shadowValid = false;
}

void ComposeTextView::scheduleMarks()
{
    // Never during the document's own change: extra selections hold cursors the change is moving.
    m_marksTimer->start();
}

int ComposeTextView::rulerWidth() const
{
    return m_rulerWidth;
}

void ComposeTextView::updateRuler()
{
    const int width = LineNumberRuler::widthFor(document()->blockCount());
    if (width != m_rulerWidth) {
        m_rulerWidth = width;
        setViewportMargins(width, 0, 0, 0);
    }
    const QRect area = contentsRect();
    m_ruler->setGeometry(area.left(), area.top(), m_rulerWidth, area.height());
    m_ruler->update();
}

void ComposeTextView::applyStyle(const QFont& font)
{
    setFont(font);
    const QPalette& palette = this->palette();
    const QColor text = palette.color(QPalette::Text);
    m_currentLineColor = withAlpha(text, 0.06);
    m_ruler->fillColor = palette.color(QPalette::Window);
    m_ruler->numberColor = withAlpha(text, 0.5);
    m_ruler->currentNumberColor = withAlpha(text, 0.85);
    m_ruler->setFont(this->font());
    updateRuler();
    scheduleMarks();
}

void ComposeTextView::linkToModel()
{
    m_state.setEditor(m_link);
}

bool ComposeTextView::replaceAllText(const QString& text)
{
    if (isReadOnly())
        return false;
    // One edit block: Ctrl+Z brings the whole previous text back.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

void ComposeTextView::edited()
{
    if (m_applyingModel)
        return;
    linkToModel();
    m_applyingModel = true;
    m_state.setText(composeText());
    m_applyingModel = false;
    scheduleMarks();
}

void ComposeTextView::syncFromModel()
{
    // A hidden editor catches up when it shows.
    if (m_applyingModel || !isVisible())
        return;
    const QString text = m_state.text();
    if (text == composeText())
        return;
    m_applyingModel = true;
    setPlainText(text);
    m_shadow = text;
    m_shadowValid = true;
    m_applyingModel = false;
    moveCursor(QTextCursor::End);
    scheduleMarks();
}

void ComposeTextView::insertLine()
{
    // A plain line feed, never a line separator.
    textCursor().insertText(QStringLiteral("\n"));
    ensureCursorVisible();
}

void ComposeTextView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        if (onEscape)
            onEscape();
        event->accept();
        return;
    }
    if (matchesShortcut(event, KeyShortcut::find)) {
        showFind();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        // While an input method composes, Return belongs to the text.
        if (m_preedit) {
            insertLine();
            return;
        }
        if (mods & Qt::ControlModifier) {
            // Ctrl+Return and Ctrl+Shift+Return send; with Alt or Meta it is not a send key.
            if (mods & (Qt::AltModifier | Qt::MetaModifier))
                QPlainTextEdit::keyPressEvent(event);
            else if (onSend)
                onSend();
            return;
        }
        if (mods & (Qt::ShiftModifier | Qt::AltModifier)) {
            insertLine();
            return;
        }
        if (mods == Qt::NoModifier) {
            if (onSend)
                onSend();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposeTextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_preedit = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void ComposeTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateRuler();
    if (m_find->isVisible())
        m_find->move(viewport()->geometry().right() - m_find->width() - 8, viewport()->geometry().top() + 6);
    scheduleMarks();
}

void ComposeTextView::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    syncFromModel();
    linkToModel();
    // A focus request made while no editor could take it is answered now.
    if (m_state.pendingFocus())
        QMetaObject::invokeMethod(
            this, [this] { m_state.editorShown(); }, Qt::QueuedConnection);
}

void ComposeTextView::hideEvent(QHideEvent* event)
{
    QPlainTextEdit::hideEvent(event);
    if (m_state.editor() == m_link)
        m_state.setEditor({});
}

void ComposeTextView::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    linkToModel();
}

void ComposeTextView::showFind()
{
    m_find->move(viewport()->geometry().right() - m_find->width() - 8, viewport()->geometry().top() + 6);
    m_find->show();
    m_find->raise();
    m_find->setFocus(Qt::ShortcutFocusReason);
    m_find->selectAll();
}

bool ComposeTextView::eventFilter(QObject* watched, QEvent* event)
{
    // Esc in the find field closes it and returns to the text.
    if (watched == m_find && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_find->hide();
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void ComposeTextView::findNext()
{
    const QString needle = m_find->text();
    if (needle.isEmpty())
        return;
    if (!find(needle)) {
        // From the top again.
        QTextCursor start(document());
        setTextCursor(start);
        find(needle);
    }
}

void ComposeTextView::refreshMarks()
{
    QList<QTextEdit::ExtraSelection> selections;
    m_marks.clear();
    const QPalette& palette = this->palette();

    m_bandShown = !textCursor().hasSelection();
    if (m_bandShown) {
        QTextEdit::ExtraSelection band;
        band.format.setBackground(m_currentLineColor);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        band.cursor = textCursor();
        band.cursor.clearSelection();
        selections.append(band);
    }

    const bool dimComments = m_defaults.boolean(skipCommentsKey);
    QTextCharFormat dim;
    dim.setForeground(withAlpha(palette.color(QPalette::Text), 0.38));
    QTextCharFormat flagged;
    flagged.setBackground(withAlpha(QColor(255, 149, 0), 0.45));

    // Only the lines on screen: the marks of a large text cost no more than those of a small one.
    const int bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() > bottom)
            break;
        const QString text = block.text();
        if (dimComments && ComposeState::isCommentLine(text) && !text.isEmpty()) {
            QTextEdit::ExtraSelection line;
            line.format = dim;
            line.cursor = QTextCursor(block);
            line.cursor.setPosition(block.position() + int(text.size()), QTextCursor::KeepAnchor);
            selections.append(line);
        }
        if (!needsGraphemeScan(text))
            continue;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = graphemes.toNextBoundary();
            if (end < 0)
                end = text.size();
            const QStringView character = QStringView(text).mid(start, end - start);
            if (CharacterChecks::isFlagged(character)) {
                QTextEdit::ExtraSelection mark;
                mark.format = flagged;
                mark.cursor = QTextCursor(block);
                mark.cursor.setPosition(block.position() + int(start));
                mark.cursor.setPosition(block.position() + int(end), QTextCursor::KeepAnchor);
                selections.append(mark);
                m_marks.append({block.position() + int(start), int(end - start)});
            }
            start = end;
        }
    }
    // Repaints the lines whose marks changed, not the whole view.
    setExtraSelections(selections);
}

void ComposeTextView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (m_marks.isEmpty())
        return;
    // The thick underline under each flagged character, for the lines this paint covers (a key
    // repaints one line; placing a cursor costs a line layout).
    QPainter painter(viewport());
    painter.setPen(QPen(QColor(255, 149, 0), 2));
    const QRect area = event->rect();
    const QPointF offset = contentOffset();
    for (const Mark& mark : std::as_const(m_marks)) {
        const QTextBlock block = document()->findBlock(mark.position);
        if (!blockBoundingGeometry(block).translated(offset).intersects(area))
            continue;
        QTextCursor cursor(document());
        cursor.setPosition(mark.position);
        const QRect from = cursorRect(cursor);
        cursor.setPosition(mark.position + mark.length);
        const QRect to = cursorRect(cursor);
        const int y = from.bottom();
        painter.drawLine(from.left(), y, std::max(to.left(), from.left() + 2), y);
    }
}
