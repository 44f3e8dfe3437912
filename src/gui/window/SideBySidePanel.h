#pragma once

#include <QWidget>

#include <optional>

class Defaults;
class SheetRequests;
class PanelDivider;

// Sessions and Commands next to each other with a divider that resizes (widening the whole panel)
// and swaps their sides. Widths live in the shared settings "combinedSessionsWidth", "combinedWidth"
// and "pairSwapped". Main thread; owns the panels given to it.
class SideBySidePanel : public QWidget
{
    Q_OBJECT
public:
    SideBySidePanel(Defaults& defaults, SheetRequests& sheets, QWidget* sessions, QWidget* commands,
                    QWidget* parent = nullptr);

    bool showsCommands() const;
    double sessionsColumnWidth() const;
    // A drag of the divider: `dx` is the horizontal distance since the drag began.
    void dragDivider(double dx);
    void endDrag();
    void swapSides();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyRoomRule();
    void relayout();

    Defaults& m_defaults;
    SheetRequests& m_sheets;
    QWidget* m_sessions = nullptr;
    QWidget* m_commands = nullptr;
    PanelDivider* m_divider = nullptr;
    std::optional<double> m_startW;
    std::optional<double> m_startDock;
    double m_dockW = 600;
    bool m_lastShowsCommands = false;
};
