#pragma once

#include <QWidget>

class Defaults;
class QComboBox;
class QPushButton;
class QSpinBox;
class SessionLibrary;
class TabsAndWindows;

// The Terminal Font pane of the settings window: the font, size and weight for new sessions, a
// preview in that font, and buttons that give every open tab or every saved session this font and
// size. A font or size the user picks also changes the tab the user works in (and its saved
// session); a weight change restyles every open tab and saves nothing, since the weight is read from
// the settings whenever a font is made. A grouped form 520 pixels high.
//
// Main thread. The defaults and the libraries outlive the pane.
class FontSettings : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paneHeight = 520;
    static constexpr int smallestSize = 8;
    static constexpr int largestSize = 36;

    FontSettings(Defaults& defaults, SessionLibrary& sessions, TabsAndWindows& tabs,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;

    QComboBox* fontPicker() const { return m_font; }
    QSpinBox* sizeStepper() const { return m_size; }
    QComboBox* weightPicker() const { return m_weight; }
    QPushButton* applyToOpenTabs() const { return m_applyToTabs; }
    QPushButton* applyToSavedSessions() const { return m_applyToSessions; }
    QWidget* preview() const { return m_preview; }

    // The four lines of the preview.
    static const QStringList& previewLines();

private:
    QString fontName() const;
    double fontSize() const;
    void fontPicked(int index);
    void sizeStepped(int size);
    void weightPicked(int index);
    void applyToAllOpenTabs();
    void applyToAllSavedSessions();
    void showSettings();

    Defaults& m_defaults;
    SessionLibrary& m_sessions;
    TabsAndWindows& m_tabs;
    QComboBox* m_font = nullptr;
    QSpinBox* m_size = nullptr;
    QComboBox* m_weight = nullptr;
    QWidget* m_preview = nullptr;
    QPushButton* m_applyToTabs = nullptr;
    QPushButton* m_applyToSessions = nullptr;
};
