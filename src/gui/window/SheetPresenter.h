#pragma once

#include "core/app/SheetRequests.h"

#include <QObject>
#include <QUuid>

class QDialog;
class QWidget;
class SheetContents;
class TabsAndWindows;

// Presents the sheets that the model requests over one main window, while that window is the
// active one (TabsAndWindows::activeWindowID). Each pending request whose kind has registered
// content opens as a window-modal dialog over the window; a pending request that nobody registered
// is cleared at once. A sheet stays, with its edits, in the window where it opened until it is
// dismissed; only requests made later follow the active window. Dismissing the sheet clears its
// request; clearing the request closes the sheet.
//
// Main thread. Owned by its window; the models outlive it.
class SheetPresenter : public QObject
{
    Q_OBJECT
public:
    SheetPresenter(QWidget& window, const QUuid& windowID, TabsAndWindows& tabs, SheetRequests& requests);
    ~SheetPresenter() override;

    // The kind's sheet when it is up over this window.
    QDialog* sheet(SheetKind kind) const;

private:
    void update(SheetKind kind);
    void updateAll();

    QWidget& m_window;
    QUuid m_windowID;
    TabsAndWindows& m_tabs;
    SheetRequests& m_requests;
    SheetContents& m_contents;
};
