#pragma once

#include "core/files/clients/RemoteEntry.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

// Edits the permission bits of one server entry: a grid of nine boxes and the octal number, kept in
// step, with the `ls -l` form beside it. Apply hands the mode on with the set-ID and sticky bits as
// they were read; Cancel sends nothing.
class PermissionsSheet : public QDialog
{
    Q_OBJECT
public:
    PermissionsSheet(const RemoteEntry& entry, std::function<void(quint32 mode)> apply,
                     QWidget* parent = nullptr);

    quint32 mode() const { return m_mode; }
    // Row 0 Owner, 1 Group, 2 Others; column 0 Read, 1 Write, 2 Execute.
    QCheckBox* box(int row, int column) const { return m_boxes[row * 3 + column]; }
    QLineEdit* octalField() const { return m_octal; }
    QLabel* modeText() const { return m_modeText; }

private:
    void setMode(quint32 mode);
    void octalEdited(const QString& text);

    RemoteEntry m_entry;
    std::function<void(quint32)> m_apply;
    quint32 m_mode = 0;
    QCheckBox* m_boxes[9] = {};
    QLineEdit* m_octal = nullptr;
    QLabel* m_modeText = nullptr;
};
