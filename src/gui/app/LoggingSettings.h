#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Defaults;
class QCheckBox;
class QLabel;
class QPushButton;

// The Logging pane of the settings window: automatic logging, the log folder (chosen, reset to the
// default, opened in the file manager), per-session subfolders, the commands log, timestamps and the
// reminder before sharing logs. Toggles write their keys at once; the folder shown is read when the
// pane is made and then changes only through Choose… and Use Default.
//
// Main thread. The services outlive the pane.
class LoggingSettings : public QWidget
{
    Q_OBJECT
public:
    struct Services
    {
        Defaults& defaults;
        // Asks the user for a folder, starting in `start`; nullopt when cancelled. A folder dialog
        // by default.
        std::function<std::optional<QString>(QWidget* parent, const QString& start)> chooseFolder;
        // Opens a folder in the file manager; the desktop's handler by default.
        std::function<void(const QString& folder)> openFolder;
    };

    explicit LoggingSettings(Services services, QWidget* parent = nullptr);

    // The folder shown, as a plain path.
    QString shownFolder() const { return m_folder; }
    QCheckBox* autoLogAll() const { return m_autoLogAll; }
    QCheckBox* autoLogLocal() const { return m_autoLogLocal; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* useDefaultButton() const { return m_useDefault; }
    QPushButton* openButton() const { return m_open; }
    QCheckBox* shareReminder() const { return m_reminder; }

private:
    void showFolder(const QString& folder);
    void choose();
    void useDefault();
    void openFolder();

    Services m_services;
    QString m_folder;
    QCheckBox* m_autoLogAll = nullptr;
    QCheckBox* m_autoLogLocal = nullptr;
    QLabel* m_folderIcon = nullptr;
    QLabel* m_folderName = nullptr;
    QLabel* m_folderPath = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_useDefault = nullptr;
    QPushButton* m_open = nullptr;
    QCheckBox* m_reminder = nullptr;
};
