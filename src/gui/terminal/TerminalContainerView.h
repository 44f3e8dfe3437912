#pragma once

#include <QColor>
#include <QWidget>

class TerminalView;

// Hosts a tab's terminal view in a window: fixed margins around the text, the terminal's
// background behind them, and the rules that hand the keyboard focus to the terminal.
//
// Main thread only. The container belongs to the tab's view side (TabTerminal) for the tab's whole
// life; a window only borrows it and must take it out again (setParent(nullptr)) before it goes.
class TerminalContainerView : public QWidget
{
    Q_OBJECT
public:
    // Margins around the terminal: left, top, right, bottom.
    static constexpr int leadingMargin = 14;
    static constexpr int topMargin = 10;
    static constexpr int trailingMargin = 4;
    static constexpr int bottomMargin = 8;

    explicit TerminalContainerView(TerminalView* terminal, QWidget* parent = nullptr);

    TerminalView* terminal() const { return m_terminal; }
    // The colour shown in the margins (the terminal's background).
    void setBackground(const QColor& colour);
    QColor background() const { return m_background; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void focusWhenPlaced();

    TerminalView* m_terminal;
    QColor m_background = Qt::black;
    QWidget* m_placedIn = nullptr;
};
