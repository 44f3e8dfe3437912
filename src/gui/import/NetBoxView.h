#pragma once

#include <QPointer>
#include <QWidget>

class NetBoxForm;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;

// The NetBox page of the import sheet: the form "Import from NetBox" over a NetBoxForm, the plain
// HTTP warning with its tick, the status line, Back and Read Devices, and the question about a
// certificate that nobody this computer trusts has signed (its fingerprint, Trust or Cancel).
//
// Main thread. The form belongs to the sheet and outlives this page's showing; the page reaches it
// through a QPointer.
class NetBoxView : public QWidget
{
    Q_OBJECT
public:
    explicit NetBoxView(NetBoxForm& form, QWidget* parent = nullptr);

private:
    void refresh();
    void askAboutCertificate();

    QPointer<NetBoxForm> m_form;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_token = nullptr;
    QLineEdit* m_username = nullptr;
    QCheckBox* m_vms = nullptr;
    QCheckBox* m_activeOnly = nullptr;
    QCheckBox* m_insecure = nullptr;
    QLabel* m_plainWarning = nullptr;
    QCheckBox* m_plainHTTP = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_read = nullptr;
    QPointer<QMessageBox> m_question;
};
