#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class NumberField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class SessionEditorModel;

// The Forwarding tab of the session editor (ssh sessions): one row per port forward (type, port,
// destination host and port, remove), Add Forward, agent and X11 forwarding, and the extra ssh
// options with an orange warning while they run commands on this computer.
//
// Main thread; rows follow the working copy's forwards, rebuilt only when forwards come or go.
class ForwardingTab : public QWidget
{
    Q_OBJECT
public:
    explicit ForwardingTab(SessionEditorModel& model, QWidget* parent = nullptr);

private:
    struct Row
    {
        QUuid id;
        QWidget* widget = nullptr;
        QComboBox* type = nullptr;
        NumberField* bindPort = nullptr;
        QWidget* destination = nullptr;
        QLineEdit* destHost = nullptr;
        NumberField* destPort = nullptr;
    };

    Row makeRow(const QUuid& id, int index);
    void refresh();

    SessionEditorModel& m_model;
    QVBoxLayout* m_rowsPlace = nullptr;
    QList<Row> m_rows;
    QCheckBox* m_agent = nullptr;
    QCheckBox* m_x11 = nullptr;
    QPlainTextEdit* m_extra = nullptr;
    QLabel* m_warning = nullptr;
};
