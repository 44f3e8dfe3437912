#pragma once

#include "core/bars/BarRules.h"
#include "core/model/BarButton.h"
#include "gui/bars/BarModels.h"
#include "gui/themes/AppChrome.h"

#include <QPoint>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QMimeData;
class QMenu;
class TemplateBadge;

// One button of a bar row: a click sends it (the Send to All Tabs switch decides where), a drag
// carries "barbtn:<UUID>" to another place or bar, drops in front of it, and a right-click menu to
// send, edit, duplicate, colour, move or remove it. Every change goes through the bars model; the
// row rebuilds its chips from it. Main thread.
class BarChip : public QWidget
{
    Q_OBJECT
public:
    BarChip(BarModels models, const BarButton& button, const QUuid& barID, const AppChrome& theme,
            QWidget* parent = nullptr);

    const BarButton& button() const { return m_button; }
    QUuid barID() const { return m_barID; }
    bars::ChipTitle title() const { return m_title; }
    QLabel* titleLabel() const { return m_label; }
    TemplateBadge* badge() const { return m_badge; }
    bool hovering() const { return m_hovering; }

    // What a click does.
    void send();
    // The right-click menu, made afresh (the caller owns it).
    QMenu* makeMenu(QWidget* parent);
    // New colours for the chip.
    void setChrome(const AppChrome& theme);
    // True while a chip's drag is under way: the rows wait before rebuilding.
    static bool isDragging();
    // The texts of a drop that may name buttons or commands; empty when none could.
    static QStringList dropTexts(const QMimeData* mime);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHovering(bool on);
    void startDrag();

    BarModels m_models;
    BarButton m_button;
    QUuid m_barID;
    AppChrome m_theme;
    std::optional<CommandItem> m_linked;
    bars::ChipTitle m_title;
    QLabel* m_label = nullptr;
    TemplateBadge* m_badge = nullptr;
    bool m_hovering = false;
    std::optional<QPoint> m_pressedAt;
};
