#pragma once

#include "gui/themes/AppChrome.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class TabsAndWindows;

// A small capsule button painted in the window's chrome colours; the command window's Send.
class ChipButton : public QAbstractButton
{
    Q_OBJECT
public:
    ChipButton(const QString& title, const AppChrome& chrome, QWidget* parent = nullptr);
    void setChrome(const AppChrome& chrome);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppChrome m_chrome;
    bool m_hovering = false;
};

// The one-line command input under the terminal: Return sends the line (as typed, an empty one as
// a bare Enter) to the current tab, or to every connected tab while "Send to All Tabs" is on; the
// up and down arrows go through the lines sent before. The history lives as long as the view.
//
// Main thread. Made by the terminal area while the command window is on; the tabs outlive it.
class CommandWindow : public QWidget
{
    Q_OBJECT
public:
    CommandWindow(TabsAndWindows& tabs, const AppChrome& chrome, QWidget* parent = nullptr);

    void setChrome(const AppChrome& chrome);
    QLineEdit* field() const { return m_field; }
    ChipButton* sendButton() const { return m_send; }
    QLabel* indicator() const { return m_indicator; }
    const QStringList& history() const { return m_history; }

    void send();
    void browseHistory(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followSwitch();

    TabsAndWindows& m_tabs;
    AppChrome m_chrome;
    QLabel* m_indicator = nullptr;
    QLineEdit* m_field = nullptr;
    ChipButton* m_send = nullptr;
    QStringList m_history;
    qsizetype m_historyIndex = 0;
    bool m_shownOnce = false;
};
