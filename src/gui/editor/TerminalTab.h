#pragma once

#include "core/themes/Theme.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class SessionEditorModel;
class Stepper;
class TerminalPreview;

// The Terminal tab of the session editor (terminal protocols): button bar, fit width, colour scheme
// with a live sample, font and size, scrollback, Alt as Meta, and logging. A stored value that no row
// has (a deleted bar, 90 columns, an unknown scheme) selects none and stays until the user picks.
//
// Main thread; the bars and the schemes are read when the tab is built.
class TerminalTab : public QWidget
{
    Q_OBJECT
public:
    explicit TerminalTab(SessionEditorModel& model, QWidget* parent = nullptr);

    // The fixed column counts of "Fit width".
    static constexpr int fitColumnChoices[] = {80, 100, 120, 132};

private:
    void refresh();
    // The model's saved schemes; none without a store.
    QList<Theme> customSchemes() const;

    SessionEditorModel& m_model;
    QComboBox* m_bar = nullptr;
    QComboBox* m_fit = nullptr;
    QComboBox* m_scheme = nullptr;
    TerminalPreview* m_preview = nullptr;
    QComboBox* m_font = nullptr;
    Stepper* m_fontSize = nullptr;
    Stepper* m_scrollback = nullptr;
    QCheckBox* m_meta = nullptr;
    QCheckBox* m_log = nullptr;
    QCheckBox* m_timestamps = nullptr;
};
