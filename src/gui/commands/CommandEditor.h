#pragma once

#include "core/model/CommandItem.h"

#include <QDialog>
#include <QPointer>

class CommandLibrary;
class DelayPicker;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SheetRequests;
class StepsEditor;

// The sheet that edits one saved command on its own copy: name, group (typed, or chosen from the
// groups in use), whether it sends text or runs steps, then the text with its Enter switch and
// delays, or the steps. Both the text and the steps are kept whichever is shown, and Save stores
// both. Save refuses a "{ }" in what the mode sends (the "Empty { }" alert), normalises the group
// and saves the command into the library; Cancel changes nothing.
//
// Main thread; shown by the window's SheetPresenter while the `editingCommand` request holds a
// command. The library outlives the sheet.
class CommandEditor : public QDialog
{
    Q_OBJECT
public:
    static constexpr QSize textSize {480, 480};
    static constexpr QSize stepsSize {720, 600};

    CommandEditor(const CommandItem& command, CommandLibrary& library, QWidget* parent = nullptr);

    static void registerSheet(SheetRequests& sheets, CommandLibrary& library);

    // The command as edited so far.
    const CommandItem& command() const { return m_command; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* groupField() const { return m_group; }
    QToolButton* groupMenuButton() const { return m_groupMenu; }
    QPushButton* textModeButton() const { return m_textMode; }
    QPushButton* stepsModeButton() const { return m_stepsMode; }
    QPlainTextEdit* textEditor() const { return m_text; }
    QPushButton* insertBlankButton() const { return m_insertBlank; }
    QCheckBox* enterSwitch() const { return m_enter; }
    DelayPicker* lineDelayPicker() const { return m_lineDelay; }
    DelayPicker* charDelayPicker() const { return m_charDelay; }
    StepsEditor* stepsEditor() const { return m_steps; }
    QPushButton* saveButton() const { return m_save; }
    // The "Empty { }" alert while it is up.
    QMessageBox* emptyBlankAlert() const;
    // The group menu's entries as shown ("Cisco ▸ Switching").
    QStringList groupMenuTitles() const;
    void chooseGroup(const QString& path);

    void setUseSteps(bool useSteps);
    // Save: refused with the alert while what the mode sends holds "{ }".
    void save();

private:
    void refresh();
    void fillGroupMenu();

    CommandItem m_command;
    CommandLibrary& m_library;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_group = nullptr;
    QToolButton* m_groupMenu = nullptr;
    QPushButton* m_textMode = nullptr;
    QPushButton* m_stepsMode = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_insertBlank = nullptr;
    QCheckBox* m_enter = nullptr;
    DelayPicker* m_lineDelay = nullptr;
    DelayPicker* m_charDelay = nullptr;
    StepsEditor* m_steps = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<QMessageBox> m_alert;
};
