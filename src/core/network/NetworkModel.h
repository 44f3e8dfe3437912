#pragma once

#include "core/network/NetProfile.h"
#include "core/network/NetService.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Defaults;
class NetworkManagerClient;

// The network adapters of this computer, as the Network Adapters window shows them, and the saved
// address profiles. One per process, built by the application object; tests build their own.
//
// Lives on the main thread; every field is read and written there. Reading goes through
// NetworkManager asynchronously, so no operation waits.
class NetworkModel : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        NetworkManagerClient& networkManager;
        // Where the profiles are kept (`networkProfiles`); none: they live only in memory.
        Defaults* defaults = nullptr;
    };

    explicit NetworkModel(Services services, QObject* parent = nullptr);
    ~NetworkModel() override;

    // The adapters as last read, in NetworkManager's device order.
    const QList<NetService>& services() const { return m_services; }
    // The harness fills in demo adapters; otherwise only a refresh sets them.
    void setServices(const QList<NetService>& services);
    // True while a refresh reads the adapters.
    bool loading() const { return m_loading; }
    // False once a refresh found no NetworkManager on the bus.
    bool available() const { return m_available; }
    // True while an address change runs.
    bool busy() const { return m_busy; }
    // Text for the window's alert; the window sets and clears it.
    const std::optional<QString>& message() const { return m_message; }
    void setMessage(const std::optional<QString>& message);
    const QList<NetProfile>& profiles() const { return m_profiles; }
    // Every assignment stores the whole list.
    void setProfiles(const QList<NetProfile>& profiles);
    void saveProfiles();
    // With demo on, refresh reads nothing and the assigned adapters stay.
    bool demo() const { return m_demo; }
    void setDemo(bool demo) { m_demo = demo; }

    // Reads every adapter again and publishes them. Overlapping refreshes: only the newest one
    // started publishes, and `loading` stays true until all have ended.
    void refresh();
    // The same, then `done` once this read has ended, on the main thread unless `context` is gone.
    void refresh(QObject* context, std::function<void()> done);

    // Sends three echo requests to the host with the system's ping, which gives up after 6 s.
    // `done` gets its output, whatever its exit status, or why it did not start, on the main thread
    // unless `context` is gone by then. A host of only spaces and tabs runs nothing: empty text.
    void ping(const QString& host, QObject* context, std::function<void(const QString&)> done);

    // Switches an adapter (by interface name) to automatic addressing, or to a static address with
    // mask (dotted or a prefix such as "/24"), optional gateway and optional name servers (separated
    // by commas or spaces; none: the automatic ones). Checks the values first and answers at once
    // with the first problem, touching nothing; in automatic mode only the name servers are
    // checked. Otherwise `busy` is on while NetworkManager applies the change and the adapters are
    // read again; `done` then gets none on success, or the text for the user. `done` runs on the
    // main thread unless `context` is gone by then.
    void apply(const QString& service, bool dhcp, const QString& ip, const QString& mask,
               const QString& gateway, const QString& dns, QObject* context,
               std::function<void(std::optional<QString>)> done);
    // The same with a profile's values.
    void applyProfile(const NetProfile& profile, QObject* context,
                      std::function<void(std::optional<QString>)> done);

Q_SIGNALS:
    void servicesChanged();
    void loadingChanged();
    void availableChanged();
    void busyChanged();
    void messageChanged();
    void profilesChanged();

private:
    void loadProfiles();
    // Reads the adapters again and then runs `then` (once that read has ended).
    void refreshThen(std::function<void()> then);
    void setBusy(bool busy);
    void setLoading(bool loading);
    void setAvailable(bool available);

    NetworkManagerClient& m_networkManager;
    QList<NetService> m_services;
    bool m_loading = false;
    bool m_available = true;
    Defaults* m_defaults = nullptr;
    bool m_busy = false;
    int m_appliesRunning = 0;
    // The stored list could not be read; it is set aside at the first save.
    bool m_unreadableStored = false;
    std::optional<QString> m_message;
    QList<NetProfile> m_profiles;
    bool m_demo = false;
    quint64 m_newestRefresh = 0;
    int m_refreshesRunning = 0;
};
