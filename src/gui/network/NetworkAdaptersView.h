#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class NetworkModel;
class QComboBox;
class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QVBoxLayout;
class WindowRegistry;

// The Network Adapters window: this computer's adapters on the left; on the right the chosen one's
// state, an editor for automatic or static addressing, its saved profiles and a ping row. It shows
// what the model publishes and calls the model's operations; it reads nothing from the system.
// Texts from the system (names, messages, ping output) are shown as plain text. Main thread.
class NetworkAdaptersView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("network-adapters");

    // `initialSelection`: the adapter (by name) chosen once the first read has ended.
    explicit NetworkAdaptersView(NetworkModel& net, std::optional<QString> initialSelection = std::nullopt,
                                 QWidget* parent = nullptr);
    ~NetworkAdaptersView() override;

    // Makes the registry's "network-adapters" window from this view on the model `net` gives.
    static void registerWindow(WindowRegistry& windows, std::function<NetworkModel&()> net);

    const std::optional<QString>& selected() const { return m_selected; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The list's rows, rebuilt from the model's adapters.
    void rebuildRows();
    void select(const std::optional<QString>& name);
    void appeared();
    void loadEditor();
    void updateDetail();
    void updateStates();
    void rebuildProfiles();
    void applyEditor();
    void applyDone(const std::optional<QString>& message);
    void askProfileName();
    void saveProfile(const QString& typed);
    void runPing();
    void showMessage();

    NetworkModel& m_net;
    const std::optional<QString> m_initialSelection;
    std::optional<QString> m_selected;
    bool m_pinging = false;
    bool m_fillingRows = false;

    QStandardItemModel* m_rows = nullptr;
    QListView* m_list = nullptr;
    QStackedWidget* m_detail = nullptr;
    QProgressBar* m_readingBar = nullptr;
    QLabel* m_emptyText = nullptr;

    QLabel* m_name = nullptr;
    QToolButton* m_refresh = nullptr;
    QFormLayout* m_statusForm = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_address = nullptr;
    QLabel* m_gateway = nullptr;
    QLabel* m_mac = nullptr;
    QLabel* m_device = nullptr;

    QComboBox* m_mode = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_mask = nullptr;
    QLineEdit* m_router = nullptr;
    QLineEdit* m_dns = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_apply = nullptr;

    QVBoxLayout* m_profileRows = nullptr;

    QLineEdit* m_pingHost = nullptr;
    QPushButton* m_ping = nullptr;
    QLabel* m_pingOutput = nullptr;

    QMessageBox* m_alert = nullptr;
};
