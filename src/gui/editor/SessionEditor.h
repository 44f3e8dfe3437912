#pragma once

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/FileChoosers.h"

#include <QDialog>
#include <QHash>
#include <QString>

class ButtonBars;
class QPushButton;
class QTabWidget;
class SheetRequests;

// The session editor sheet: a window-modal dialog of 640 by 600 with the tabs that the working
// copy's protocol shows and a bottom bar with "Copy ssh Command", Cancel, Connect (or Open), Save
// and Save & Connect (or Save & Open). Open it with open(); it closes itself once the session was
// saved or opened, and Cancel or Escape close it storing nothing. The main windows' sheet presenter
// shows it for the session-editing request and clears the request when it finishes.
//
// Main thread. The dialog owns its model; the libraries outlive it.
class SessionEditor : public QDialog
{
    Q_OBJECT
public:
    SessionEditor(const Session& session, SessionLibrary& sessions, TabsAndWindows& tabs,
                  SessionEditorServices services = {}, QWidget* parent = nullptr);

    SessionEditorModel& model() { return m_model; }
    // The file panels that the tabs' Choose… buttons run (tests replace them).
    void setFileChoosers(FileChoosers choosers) { m_choosers = std::move(choosers); }

    // Makes the editor the content of the session-editing sheet, built from the pending request.
    // `given` gives every editor its look-ups of saved passwords and hidden step texts, and the
    // catalogue for its copied command line.
    static void registerSheet(SheetRequests& requests, SessionLibrary& sessions, TabsAndWindows& tabs,
                              const ButtonBars& bars, SessionEditorServices given = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The pages of the tabs that have content, in tab-bar order; built on first use.
    void showTabs();
    void showButtons();
    QWidget* page(const QString& tab);

    SessionEditorModel m_model;
    FileChoosers m_choosers;
    QTabWidget* m_tabWidget = nullptr;
    QHash<QString, QWidget*> m_pages;
    QStringList m_shownTabs;
    QPushButton* m_copy = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_saveAndOpen = nullptr;
    bool m_shown = false;
};
