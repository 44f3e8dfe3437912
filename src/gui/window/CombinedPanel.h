#pragma once

#include <QWidget>

class Defaults;
class SheetRequests;
class QButtonGroup;
class QStackedWidget;

// Sessions and Commands stacked behind a two-way switch; the switch's choice is the shared setting
// "panelSideTab". Main thread; the panels inside are owned by this widget.
class CombinedPanel : public QWidget
{
    Q_OBJECT
public:
    CombinedPanel(Defaults& defaults, SheetRequests& sheets, QWidget* sessions, QWidget* commands,
                  QWidget* parent = nullptr);

    // "sessions" or "commands": what the switch shows as chosen.
    QString selection() const;
    // The user's choice on the switch.
    void choose(const QString& value);

private:
    void refresh();

    Defaults& m_defaults;
    SheetRequests& m_sheets;
    QButtonGroup* m_switch = nullptr;
    QStackedWidget* m_stack = nullptr;
};
