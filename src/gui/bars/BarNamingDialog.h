#pragma once

#include <QDialog>

class ButtonBars;
class QLineEdit;
class QPushButton;
class SheetRequests;

// The small alert that names a new button bar or renames one, for the pending `namingBar` request.
// The field edits the request's name in the model; Create/Rename commits it through the bars and
// clears the request, Cancel clears it. Main thread; shown by the window's SheetPresenter.
class BarNamingDialog : public QDialog
{
    Q_OBJECT
public:
    BarNamingDialog(SheetRequests& sheets, ButtonBars& bars, QWidget* parent = nullptr);

    // Registers the alert as the content of the bar-naming sheet.
    static void registerSheet(SheetRequests& sheets, ButtonBars& bars);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* commitButton() const { return m_commit; }
    void commit();

private:
    SheetRequests& m_sheets;
    ButtonBars& m_bars;
    QLineEdit* m_name = nullptr;
    QPushButton* m_commit = nullptr;
};
