#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

// A host or subnet field with its filter and warning: typed characters that cannot belong to an
// address are dropped at once, and 1.2 seconds after typing stops a host field shows a red warning
// line under it when its text is not a valid host name or IP address. The session editor's host
// field and Quick Connect use it.
//
// Main thread. The modifier takes the field into itself (field above, warning below). Views bind to
// `edited`, which carries the filtered text, and write the model's text back with setText.
class AddressInputModifier : public QWidget
{
    Q_OBJECT
public:
    static constexpr int checkDelayMs = 1200;

    AddressInputModifier(QLineEdit* field, bool subnet, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    // Shows the text unfiltered (a stored host as it is); the check starts over.
    void setText(const QString& text);
    const std::optional<QString>& warning() const { return m_warning; }

Q_SIGNALS:
    // The user changed the text; `text` is what the filter kept.
    void edited(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void filterTyped(const QString& text);
    void checkLater();
    void check();
    void setWarning(std::optional<QString> warning);

    QLineEdit* m_field = nullptr;
    bool m_subnet = false;
    QWidget* m_warningRow = nullptr;
    QLabel* m_warningText = nullptr;
    std::optional<QString> m_warning;
    QTimer m_check;
};
