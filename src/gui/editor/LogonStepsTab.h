#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QVBoxLayout;
class SessionEditorModel;

// The Logon Steps tab of the session editor: a note on what the tab answers by itself, then one row
// per logon step of the working copy (wait for, send, Hide, remove) and "Add Step". Hide only masks
// the send field; the texts of hidden steps live in the keyring, loaded by the editor when it opens.
//
// Main thread; the rows follow the working copy's steps, rebuilt only when steps come or go.
class LogonStepsTab : public QWidget
{
    Q_OBJECT
public:
    explicit LogonStepsTab(SessionEditorModel& model, QWidget* parent = nullptr);

private:
    struct Row
    {
        QUuid id;
        QWidget* widget = nullptr;
        QLineEdit* expect = nullptr;
        QLineEdit* send = nullptr;
        QCheckBox* hide = nullptr;
    };

    void refresh();
    void rebuildRows();
    Row makeRow(const QUuid& id, int index);

    SessionEditorModel& m_model;
    QLabel* m_note = nullptr;
    QVBoxLayout* m_rowsPlace = nullptr;
    QPushButton* m_add = nullptr;
    QList<Row> m_rows;
};
