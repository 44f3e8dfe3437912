#pragma once

#include "gui/themes/AppChrome.h"

#include <QWidget>

class ComposeState;
class Defaults;
class TabsAndWindows;

// The thin Compose bar under the terminal in the collapsible form: "Compose", how many lines are
// drafted, the Open Compose key and a chevron. A click opens the panel above it (the editor takes
// the keys) or closes it (the terminal takes them back). Main thread.
class ComposeCollapsedBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 24;

    ComposeCollapsedBar(ComposeState& state, Defaults& defaults, TabsAndWindows& tabs,
                        QWidget* parent = nullptr);

    // "3 lines drafted", empty for an empty text.
    QString draftText() const;
    bool isHovered() const { return m_hovering; }
    // The panel opens or closes, as a click does.
    void toggle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ComposeState& m_state;
    Defaults& m_defaults;
    TabsAndWindows& m_tabs;
    AppChrome m_chrome;
    bool m_hovering = false;
};
