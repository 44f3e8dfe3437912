#pragma once

#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <functional>
#include <memory>

class ComposeEditorLink;
class ComposeState;
class Defaults;
class LineNumberRuler;
class QLineEdit;
class QTextBlock;
class QTimer;

// The Compose editor: plain text without wrapping, line numbers at the left, a band behind the
// caret's line, a 2-pixel caret, and keys tuned for sending (Return sends, Shift+Return or
// Alt+Return starts a new line, Esc collapses). It edits the text of the one Compose model: each
// edit goes to the model at once, and a change of the model (another window's editor, the history,
// the clean-up) comes back here; a hidden editor catches up when it shows.
//
// Suspicious characters (CharacterChecks) are marked in orange with a thick underline, and comment
// lines are dimmed while `composeSkipComments` is on; both are drawn only for the visible lines,
// so a large text stays fast. The model reaches the editor through its link (one undoable edit for
// a replacement, the focus); the editor shown or focused last is the model's. Main thread.
class ComposeTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    ComposeTextView(ComposeState& state, Defaults& defaults, QWidget* parent = nullptr);
    ~ComposeTextView() override;

    // Return and Ctrl+Return; Esc.
    std::function<void()> onSend;
    std::function<void()> onEscape;

    // The text font and the colours of the palette; the ruler's width follows the line count.
    void applyStyle(const QFont& font);
    LineNumberRuler* ruler() const { return m_ruler; }
    int rulerWidth() const;
    QColor currentLineColor() const { return m_currentLineColor; }
    // The find field that the find key opens.
    QLineEdit* findField() const { return m_find; }

    // The text with line feeds between lines and every character as typed.
    QString composeText() const;
    // Repaints the marks and the band now (they follow changes a moment later, after the edit).
    void refreshMarks();

    // Replaces the whole text as one undoable edit.
    bool replaceAllText(const QString& text);
    // Becomes the editor that the model works through.
    void linkToModel();
    std::shared_ptr<ComposeEditorLink> link() const;
    // The editor behind a link of the model; null for any other link.
    static ComposeTextView* of(const std::shared_ptr<ComposeEditorLink>& link);

    // The flagged characters of the visible lines, as document ranges (for the underline).
    struct Mark
    {
        int position = 0;
        int length = 0;
    };
    QList<Mark> marks() const;
    // Whether the current-line band shows (no band while text is selected).
    bool bandShown() const { return m_bandShown; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Link;
    class LineMarks;

    void edited();
    void syncFromModel();
    void mirrorEdit(qsizetype position, qsizetype removed, const QString& inserted);
    // The document's text, read whole.
    QString documentText() const;
    bool inStep() const;
    void scheduleMarks();
    void followCaret();
    // Where a line's flagged characters lie, in its layout's coordinates.
    QList<QRectF> flaggedBoxes(QTextBlock block) const;
    // Repaints a line across the view's width.
    void updateRow(const QTextBlock& block);
    void followChange(int position, int removed, int added);
    void updateRuler();
    void insertLine();
    void showFind();
    void findNext();

    ComposeState& m_state;
    Defaults& m_defaults;
    std::shared_ptr<Link> m_link;
    LineNumberRuler* m_ruler = nullptr;
    QLineEdit* m_find = nullptr;
    QTimer* m_marksTimer = nullptr;
    QColor m_currentLineColor;
    // The model's revision whose text this document holds: while it is the model's, the model's
    // text is this editor's and each edit goes over as an edit.
    quint64 m_syncedRevision = 0;
    struct Edit
    {
        int position = 0;
        int removed = 0;
        QString inserted;
    };
    // The edits of the document's change under way, and the text's length after them.
    QList<Edit> m_edits;
    qsizetype m_editedLength = -1;
    bool m_editsLost = false;
    bool m_bandShown = false;
    // At the start of the line that shows the band; it follows edits.
    QTextCursor m_caretLine;
    // Comment lines are dimmed as extra selections.
    bool m_dimming = false;
    // Counts font changes: the boxes kept with the lines are of one font.
    int m_marksGeneration = 0;
    bool m_applyingModel = false;
    bool m_preedit = false;
    int m_rulerWidth = 0;
    // The line count the ruler last followed a change with.
    int m_rulerBlocks = -1;
};
