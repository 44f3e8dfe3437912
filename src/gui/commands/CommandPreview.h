#pragma once

#include "core/model/CommandItem.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QHBoxLayout;

// What a saved command types, how it is sent and how to act on it, in a frameless tool-tip window
// beside a row of the Commands panel. It never takes the focus or the pointer's events: the panel
// closes it as soon as the pointer leaves the row. Main thread; one per panel.
class CommandPreview : public QWidget
{
    Q_OBJECT
public:
    explicit CommandPreview(QWidget* parent = nullptr);

    // Fills the window for the command and shows it beside `row` (global coordinates), on the
    // row's leading side when there is room there, else on the other side.
    void showFor(const CommandItem& command, bool onBar, const QRect& row);

    QString titleText() const;
    QString groupText() const;
    QString bodyText() const;
    QStringList factTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_group = nullptr;
    QLabel* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_facts = nullptr;
    QHBoxLayout* m_factsLayout = nullptr;
    QLabel* m_hint = nullptr;
};
