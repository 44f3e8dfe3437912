#pragma once

#include "core/model/SessionOptions.h"
#include "core/session/SSHAlgorithmCatalog.h"

#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class SegmentedControl;
class SessionEditorModel;

// The Ciphers tab of the session editor: which algorithms an SSH session offers (OpenSSH's defaults,
// everything the client supports, or hand-picked lists per kind), over the installed client's
// catalogue. The names come from the catalogue, handed over once it has loaded; until then the list
// is empty and the mode cannot change.
//
// Main thread. The list's rows are rebuilt when the kind, the mode's look or the catalogue change;
// a check only updates the rows.
class AlgorithmsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit AlgorithmsEditor(SessionEditorModel& model, QWidget* parent = nullptr);

    AlgorithmKind kind() const { return m_kind; }
    bool hasCatalog() const { return m_catalog.has_value(); }

private:
    struct Row
    {
        QString name;
        QCheckBox* check = nullptr;
        QLabel* icon = nullptr;
    };

    void edit(const std::function<void(SSHAlgorithms&, const SSHAlgorithmCatalog&)>& change);
    void rebuildRows();
    void refresh();

    SessionEditorModel& m_model;
    std::optional<SSHAlgorithmCatalog> m_catalog;
    AlgorithmKind m_kind = AlgorithmKind::cipher;
    QButtonGroup* m_modes = nullptr;
    QLabel* m_help = nullptr;
    SegmentedControl* m_kinds = nullptr;
    QListWidget* m_list = nullptr;
    QList<Row> m_rows;
    // What the rows were built for: the kind and whether they are checkboxes.
    std::optional<std::pair<AlgorithmKind, bool>> m_builtFor;
    QWidget* m_buttons = nullptr;
    QLabel* m_version = nullptr;
};
