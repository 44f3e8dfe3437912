#include "gui/compose/ComposeTextView.h"

#include "core/compose/CharacterChecks.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/compose/LineNumberRuler.h"
#include "gui/platform/KeyShortcuts.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <cmath>

namespace {

const QString& skipCommentsKey = settingKeys::composeSkipComments.name;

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
    m_syncedRevision = m_state.revision();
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
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ComposeTextView::followCaret);
    connect(this, &QPlainTextEdit::selectionChanged, this, &ComposeTextView::followCaret);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            m_ruler->scroll(0, dy);
            return;
        }
        // A key within a line repaints that line (and the caret blinks): the numbers stay where
        // they are while no line comes or goes.
        const int blocks = document()->blockCount();
        if (blocks == m_rulerBlocks && rect.height() <= 2 * fontMetrics().lineSpacing())
            return;
        m_rulerBlocks = blocks;
        m_ruler->update(0, rect.y(), m_ruler->width(), rect.height());
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ComposeTextView::scheduleMarks);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewport()->update(); });
    connect(document(), &QTextDocument::blockCountChanged, this, &ComposeTextView::updateRuler);
    connect(&m_state, &ComposeState::textEdited, this, &ComposeTextView::mirrorEdit);
    connect(&m_state, &ComposeState::textChanged, this, &ComposeTextView::syncFromModel);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == skipCommentsKey)
            m_marksTimer->start();
    });
    applyStyle(font());
    updateRuler();
    linkToModel();
    followCaret();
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

QString ComposeTextView::documentText() const
{
    // The raw text keeps no-break spaces (the plain text would turn them into spaces).
    return withLineFeeds(document()->toRawText());
}

bool ComposeTextView::inStep() const
{
    return m_syncedRevision == m_state.revision();
}

QString ComposeTextView::composeText() const
{
    // A large text is not read whole at every key: while in step, the model's text is this one.
    return inStep() ? m_state.text() : documentText();
}

void ComposeTextView::followChange(int position, int removed, int added)
{
    if (m_applyingModel || m_editsLost)
        return;
    if (m_edits.isEmpty())
        m_editedLength = m_state.textSize();
    if (!inStep() || position < 0 || position > m_editedLength) {
        m_editsLost = true;
        return;
    }
    // The counts may take in the document's last separator, which the text does not have.
    const int length = document()->characterCount() - 1;
    QTextCursor inserted(document());
    inserted.setPosition(std::min(position, length));
    inserted.setPosition(std::min(position + added, length), QTextCursor::KeepAnchor);
    Edit edit;
    edit.position = position;
    edit.removed = int(std::min<qsizetype>(removed, m_editedLength - position));
    edit.inserted = withLineFeeds(inserted.selectedText());
    m_editedLength += edit.inserted.size() - edit.removed;
    m_edits.append(std::move(edit));
}

void ComposeTextView::scheduleMarks()
{
    // Only the dimmed comment lines are extra selections, redone after a change or a scroll.
    if (!m_dimming && !m_defaults.boolean(skipCommentsKey))
        return;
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
    viewport()->update();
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
    const QList<Edit> edits = std::exchange(m_edits, {});
    // Edits that do not add up to the document (a change while out of step) send the whole text.
    const bool whole = m_editsLost || !inStep()
        || (!edits.isEmpty() && m_editedLength != document()->characterCount() - 1);
    m_editsLost = false;
    m_applyingModel = true;
    if (whole) {
        m_state.setText(documentText());
    } else {
        for (const Edit& edit : edits)
            m_state.editText(edit.position, edit.removed, edit.inserted);
    }
    m_syncedRevision = m_state.revision();
    m_applyingModel = false;
    scheduleMarks();
}

void ComposeTextView::mirrorEdit(qsizetype position, qsizetype removed, const QString& inserted)
{
    // Another editor's edit, made here too when this one held the text before it; otherwise the
    // whole text follows with the change.
    if (m_applyingModel || !isVisible() || m_syncedRevision + 1 != m_state.revision())
        return;
    m_applyingModel = true;
    // As a replacement of the whole text would, the other editor's edit clears this one's undo.
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + removed), QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    document()->setUndoRedoEnabled(true);
    m_applyingModel = false;
    if (document()->characterCount() - 1 == m_state.textSize())
        m_syncedRevision = m_state.revision();
    scheduleMarks();
}

void ComposeTextView::syncFromModel()
{
    // A hidden editor catches up when it shows.
    if (m_applyingModel || !isVisible() || inStep())
        return;
    const QString text = m_state.text();
    m_syncedRevision = m_state.revision();
    if (text == documentText())
        return;
    m_applyingModel = true;
    setPlainText(text);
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

void ComposeTextView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // Lines measured in another font are measured again.
    if (event->type() == QEvent::FontChange)
        ++m_marksGeneration;
}

void ComposeTextView::insertFromMimeData(const QMimeData* source)
{
    // An empty clipboard (nothing copied since login) hands over data without formats, which
    // Qt 6.4's text control dereferences and crashes on; there is nothing to paste.
    if (!source || source->formats().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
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

namespace {

// The flagged characters of one line, as (start, end) offsets in it.
QList<std::pair<int, int>> flaggedIn(const QString& text)
{
    QList<std::pair<int, int>> found;
    if (!needsGraphemeScan(text))
        return found;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = graphemes.toNextBoundary();
        if (end < 0)
            end = text.size();
        if (CharacterChecks::isFlagged(QStringView(text).mid(start, end - start)))
            found.append({int(start), int(end)});
        start = end;
    }
    return found;
}

} // namespace

// The boxes of a line's flagged characters in its layout, kept with the line until its text or
// the font changes: measuring them shapes the line, and a paint covers every line on screen.
class ComposeTextView::LineMarks final : public QTextBlockUserData
{
public:
    QString text;
    int generation = 0;
    QList<QRectF> boxes;
};

QList<QRectF> ComposeTextView::flaggedBoxes(QTextBlock block) const
{
    const QString text = block.text();
    if (!needsGraphemeScan(text))
        return {};
    auto* marks = static_cast<LineMarks*>(block.userData());
    if (marks && marks->generation == m_marksGeneration && marks->text == text)
        return marks->boxes;
    if (!marks) {
        marks = new LineMarks;
        block.setUserData(marks);
    }
    marks->text = text;
    marks->generation = m_marksGeneration;
    marks->boxes.clear();
    const QTextLayout* layout = block.layout();
    for (const auto& [start, end] : flaggedIn(text)) {
        const QTextLine line = layout ? layout->lineForTextPosition(start) : QTextLine();
        if (!line.isValid())
            continue;
        const qreal left = line.cursorToX(start);
        const qreal right = line.cursorToX(end);
        marks->boxes.append(QRectF(left, line.y(), right - left, line.height()));
    }
    return marks->boxes;
}

void ComposeTextView::followCaret()
{
    // The band and the ruler's bright number follow the caret's line: repainted when the caret
    // changes line or a selection starts or ends, not at every key.
    const QTextCursor caret = textCursor();
    const bool band = !caret.hasSelection();
    const QTextBlock block = caret.block();
    if (band == m_bandShown && !m_caretLine.isNull() && block == m_caretLine.block())
        return;
    if (!m_caretLine.isNull())
        updateRow(m_caretLine.block());
    m_bandShown = band;
    m_caretLine = QTextCursor(block);
    updateRow(block);
    m_ruler->update();
}

void ComposeTextView::updateRow(const QTextBlock& block)
{
    if (!block.isValid())
        return;
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    viewport()->update(
        QRect(0, int(std::floor(box.top())), viewport()->width(), int(std::ceil(box.height())) + 1));
}

QList<ComposeTextView::Mark> ComposeTextView::marks() const
{
    QList<Mark> found;
    const int bottom = viewport()->height();
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= bottom;
         block = block.next()) {
        offset.ry() += blockBoundingRect(block).height();
        for (const auto& [start, end] : flaggedIn(block.text()))
            found.append({block.position() + start, end - start});
    }
    return found;
}

void ComposeTextView::refreshMarks()
{
    followCaret();
    const bool dimComments = m_defaults.boolean(skipCommentsKey);
    if (!dimComments && !m_dimming)
        return;
    QList<QTextEdit::ExtraSelection> selections;
    if (dimComments) {
        QTextCharFormat dim;
        dim.setForeground(withAlpha(palette().color(QPalette::Text), 0.38));
        // Only the lines on screen: a large text costs no more than a small one.
        const int bottom = viewport()->height();
        QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= bottom;
             block = block.next()) {
            offset.ry() += blockBoundingRect(block).height();
            const QString text = block.text();
            if (text.isEmpty() || !ComposeState::isCommentLine(text))
                continue;
            QTextEdit::ExtraSelection line;
            line.format = dim;
            line.cursor = QTextCursor(block);
            line.cursor.setPosition(block.position() + int(text.size()), QTextCursor::KeepAnchor);
            selections.append(line);
        }
    }
    m_dimming = !selections.isEmpty();
    // Repaints the lines whose selections changed, not the whole view.
    setExtraSelections(selections);
}

void ComposeTextView::paintEvent(QPaintEvent* event)
{
    // The band and the orange of flagged characters are painted under the text here rather than
    // given to the editor as extra selections: a line with a selection is drawn through clip
    // paths (QPathClipper), several times the cost of the line itself, and the band's line is the
    // one being typed in. Only the lines this paint covers are looked at (a key repaints one).
    const QRect area = event->rect();
    QList<QRectF> flagged;
    {
        QPainter painter(viewport());
        painter.setClipRect(area);
        const QTextCursor caret = textCursor();
        const QTextBlock caretBlock = caret.block();
        const int bottom = std::min(area.bottom() + 1, viewport()->height());
        // Block by block from the first on screen, as the editor's own paint walks them.
        QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= bottom;
             block = block.next()) {
            const QRectF box = blockBoundingRect(block).translated(offset);
            offset.ry() += box.height();
            if (box.bottom() < area.top() || !block.isVisible())
                continue;
            const QTextLayout* layout = block.layout();
            if (!layout || layout->lineCount() == 0)
                continue;
            const QPointF at = box.topLeft() + layout->position();
            if (m_bandShown && block == caretBlock) {
                const QTextLine line = layout->lineForTextPosition(caret.positionInBlock());
                if (line.isValid()) {
                    // As far right as the editor keeps its full-width selections.
                    const qreal right = contentOffset().x()
                        + std::max<qreal>(viewport()->width(),
                                          document()->documentLayout()->documentSize().width())
                        - document()->documentMargin() + cursorWidth();
                    QRectF band = line.rect().translated(at);
                    band.setRight(right);
                    painter.fillRect(band, m_currentLineColor);
                }
            }
            for (const QRectF& mark : flaggedBoxes(block))
                flagged.append(mark.translated(at));
        }
        const QColor orange(255, 149, 0);
        for (const QRectF& box : std::as_const(flagged))
            painter.fillRect(box, withAlpha(orange, 0.45));
    }
    QPlainTextEdit::paintEvent(event);
    if (flagged.isEmpty())
        return;
    // The thick underline under each flagged character.
    QPainter painter(viewport());
    painter.setClipRect(area);
    painter.setPen(QPen(QColor(255, 149, 0), 2));
    for (const QRectF& box : std::as_const(flagged)) {
        const qreal y = box.bottom() - 1;
        painter.drawLine(QPointF(box.left(), y), QPointF(std::max(box.right(), box.left() + 2), y));
    }
}
