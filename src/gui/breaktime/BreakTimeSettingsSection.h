#pragma once

#include "gui/breaktime/PresetEditor.h"

#include <QPointer>
#include <QWidget>

class BreakPresetStore;
class BreakTime;
class Defaults;
class MenuFeatures;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// Settings ▸ Break & Holidays ▸ Break Time: the switch, the presets with their summaries (try,
// edit, move, delete), adding and restoring presets, and Play Games…. Every change is stored at
// once. Try waits for break time to be on and for an overlay to show the break; Play Games… for
// break time to be on and for the games feature (MenuFeature::games, whose action it runs).
//
// Main thread. Lives in the settings window; the services outlive it.
class BreakTimeSettingsSection : public QWidget
{
    Q_OBJECT
public:
    struct Services
    {
        Defaults& defaults;
        BreakPresetStore& store;
        BreakTime& breakTime;
        MenuFeatures& features;
    };

    // The controls of one preset row.
    struct Row
    {
        QWidget* row = nullptr;
        QLabel* name = nullptr;
        QLabel* summary = nullptr;
        QPushButton* tryButton = nullptr;
        QPushButton* edit = nullptr;
        QToolButton* up = nullptr;
        QToolButton* down = nullptr;
        QToolButton* remove = nullptr;
    };

    explicit BreakTimeSettingsSection(Services services, QWidget* parent = nullptr);

    QCheckBox* onSwitch() const { return m_on; }
    qsizetype rowCount() const { return m_rows.size(); }
    const Row& row(qsizetype index) const { return m_rows.at(index); }
    QPushButton* addButton() const { return m_add; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* gamesButton() const { return m_games; }
    // The open add or edit sheet; null when none is open.
    PresetEditor* editor() const { return m_editor; }

    // The new-preset sheet; its Save appends.
    void addPreset();
    // The edit sheet for the preset at that position; its Save replaces the preset of the same id.
    void editPreset(qsizetype index);
    // Swaps the preset with its neighbour at index + offset; nothing outside the list.
    void movePreset(qsizetype index, int offset);
    void deletePreset(qsizetype index);

private:
    void rebuildRows();
    void refreshEnabled();
    void openEditor(PresetEditor* editor);

    Services m_services;
    QCheckBox* m_on = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<Row> m_rows;
    QPushButton* m_add = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_games = nullptr;
    QPointer<PresetEditor> m_editor;
};
