#pragma once

#include <QWidget>

class NumberField;
class QCheckBox;
class QFormLayout;
class QLineEdit;
class SessionEditorModel;

// The Display tab of the session editor (rdp sessions): what goes into the connection file that the
// RDP client is given: domain, full screen or a size, monitors, clipboard and drives.
//
// Main thread; no state of its own. Full screen hides the size row and keeps its values.
class DisplayTab : public QWidget
{
    Q_OBJECT
public:
    explicit DisplayTab(SessionEditorModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    SessionEditorModel& m_model;
    QFormLayout* m_form = nullptr;
    QLineEdit* m_domain = nullptr;
    QCheckBox* m_fullScreen = nullptr;
    QWidget* m_sizeRow = nullptr;
    NumberField* m_width = nullptr;
    NumberField* m_height = nullptr;
    QCheckBox* m_multiMonitor = nullptr;
    QCheckBox* m_clipboard = nullptr;
    QCheckBox* m_drives = nullptr;
};
