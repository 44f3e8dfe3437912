#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SheetRequests;
class Updater;

// The update sheet: where the update stands (title and subtitle by state), the offered release with
// its notes (plain text) and the buttons that skip, postpone or install it, the download's progress.
// It holds no state of its own and redraws whenever the updater's state changes. It closes only
// through its buttons: Escape acts as "Later" on an offer and as "OK" where that button shows, and
// does nothing while a check, download or installation runs.
//
// Main thread. Shown by the active main window's SheetPresenter while `Updater::showSheet` is on;
// the updater outlives it.
class UpdateSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    static constexpr int notesMaxHeight = 160;

    explicit UpdateSheet(Updater& updater, QWidget* parent = nullptr);

    // Makes the updater's `showSheet` the sheet request of its kind and registers this sheet for it.
    static void registerSheet(SheetRequests& requests, Updater& updater);

    // The whole percent of a fraction, the fraction part cut off: 0.999 is 99.
    static int wholePercent(double fraction);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // The notes box of an offer (null when none shows).
    QScrollArea* notesBox() const { return m_notes; }
    QLabel* notesLabel() const { return m_notesText; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* progressLabel() const { return m_progressLabel; }
    QPushButton* button(const QString& objectName) const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitNotes();
    void redraw();
    void clearStateArea();

    Updater& m_updater;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_stateArea = nullptr;
    QVBoxLayout* m_stateLayout = nullptr;
    QScrollArea* m_notes = nullptr;
    QLabel* m_notesText = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
};
