#pragma once

#include <QWidget>

class NumberField;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class SessionEditorModel;
class Stepper;

// The FTP tab of the session editor (ftp sessions): encryption (the port follows it between 21 and
// 990; plain FTP shows an orange warning), logon type, the connection limit, character set and the
// server's time offset in hours.
//
// Main thread; no state of its own.
class FtpTab : public QWidget
{
    Q_OBJECT
public:
    explicit FtpTab(SessionEditorModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    SessionEditorModel& m_model;
    QComboBox* m_encryption = nullptr;
    QLabel* m_plainWarning = nullptr;
    QComboBox* m_logon = nullptr;
    QCheckBox* m_limit = nullptr;
    QFormLayout* m_transfers = nullptr;
    Stepper* m_maxConnections = nullptr;
    QLabel* m_limitNote = nullptr;
    QComboBox* m_charset = nullptr;
    NumberField* m_timeOffset = nullptr;
};
