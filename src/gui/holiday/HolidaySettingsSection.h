#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class Defaults;
class HolidayShow;
class QComboBox;
class QLabel;
class QPushButton;

// Settings ▸ Break & Holidays ▸ Holiday Themes: the mode picker with what it does, "Which holiday",
// and a row with the status line and Play the Animation Now. Every change is stored at once.
// The calendar's line is read each time the section comes on screen and kept while it stays.
//
// Main thread. The holiday model outlives the section; the section follows the settings whoever
// changes them.
class HolidaySettingsSection : public QWidget
{
    Q_OBJECT
public:
    // The "Which holiday" entries after Automatic: (id, title) of the calendar, in its order.
    static QList<std::pair<QString, QString>> holidays();

    explicit HolidaySettingsSection(HolidayShow& show, QWidget* parent = nullptr);

    QComboBox* modePicker() const { return m_mode; }
    QComboBox* holidayPicker() const { return m_pick; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* playButton() const { return m_play; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    HolidayShow& m_show;
    QString m_calendarStatus;
    QComboBox* m_mode = nullptr;
    QComboBox* m_pick = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_play = nullptr;
};
