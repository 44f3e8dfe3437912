#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class SheetRequests;

// The bar across the top of a main window that tells about the stores and the keyring: a store
// or colour-scheme file that could not be read and was set aside, a store that could not be
// written, a keyring that cannot be reached. One line per notice, as plain text, and a Dismiss
// button. It blocks nothing: the window stays usable while it shows.
//
// Main thread. Reads the notices of the sheet requests and shows while there are any; Dismiss
// clears them for every window.
class NoticeBar : public QFrame
{
    Q_OBJECT
public:
    explicit NoticeBar(SheetRequests& requests, QWidget* parent = nullptr);

    QString text() const;
    QPushButton* dismissButton() const { return m_dismiss; }

private:
    void refresh();

    SheetRequests& m_requests;
    QLabel* m_text = nullptr;
    QPushButton* m_dismiss = nullptr;
};
