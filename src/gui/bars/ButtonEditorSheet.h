#pragma once

#include "core/model/BarRequests.h"

#include <QDialog>
#include <QList>

class ButtonBars;
class CommandLibrary;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SheetRequests;
class Stepper;

// The sheet that edits one bar button on its own copy of the `editingButton` request: label, bar,
// what it sends (its own text, Enter and delay, or a link to a saved command), colour. Add/Save puts
// the button on the chosen bar and shows that bar; Remove takes it off every bar; Cancel drops the
// edits. When the chosen bar was deleted meanwhile nothing is saved and the sheet stays open with a
// message. Main thread; shown by the window's SheetPresenter.
class ButtonEditorSheet : public QDialog
{
    Q_OBJECT
public:
    ButtonEditorSheet(const ButtonEdit& edit, ButtonBars& bars, CommandLibrary& commands,
                      QWidget* parent = nullptr);

    static void registerSheet(SheetRequests& sheets, ButtonBars& bars, CommandLibrary& commands);

    const ButtonEdit& edit() const { return m_edit; }
    QLineEdit* labelField() const { return m_label; }
    QComboBox* barPicker() const { return m_bar; }
    QPlainTextEdit* textEditor() const { return m_text; }
    QCheckBox* enterSwitch() const { return m_enter; }
    Stepper* delayStepper() const { return m_delay; }
    QLabel* delayLabel() const { return m_delayLabel; }
    QLabel* linkLabel() const { return m_linkLabel; }
    QPushButton* unlinkButton() const { return m_unlink; }
    QPushButton* savedCommandButton() const { return m_useSaved; }
    QList<QToolButton*> swatches() const { return m_swatches; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* message() const { return m_message; }
    bool isLinked() const;

    // "Use a Saved Command…": links the button to the command.
    void link(const CommandItem& command);
    void unlink();
    void save();
    void removeFromBars();

private:
    void fillBars();
    void fillSavedCommands();
    void showState();

    ButtonEdit m_edit;
    ButtonBars& m_bars;
    CommandLibrary& m_commands;
    QLineEdit* m_label = nullptr;
    QComboBox* m_bar = nullptr;
    QStackedWidget* m_sends = nullptr;
    QLabel* m_linkLabel = nullptr;
    QPushButton* m_unlink = nullptr;
    QLabel* m_linkedText = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QCheckBox* m_enter = nullptr;
    Stepper* m_delay = nullptr;
    QLabel* m_delayLabel = nullptr;
    QPushButton* m_useSaved = nullptr;
    QList<QToolButton*> m_swatches;
    QLabel* m_message = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_save = nullptr;
};
