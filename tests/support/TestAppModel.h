#pragma once

#include "model/AppModel.h"
#include "model/Session.h"
#include "platform/Defaults.h"

#include <QDir>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

// An application model on its own temporary settings and data folder, started with no seeded
// content (every one-time migration and seed marked done) and no sessions.
struct TestAppModel
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;

    TestAppModel()
    {
        for (const char* flag : {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1",
                                 "themeNamesMigrated2", "defaultThemeKept1", "defaultThemeKept2",
                                 "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
            defaults.set(flag, true);
        QDir().mkpath(dir.filePath("data"));
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
        model->setSessions({});
        model->setSavedSessionFolders({});
    }

    Session make(const QString& name, const QString& folder = QStringLiteral("Sessions")) const
    {
        Session s(defaults);
        s.name = name;
        s.folder = folder;
        return s;
    }
    // Replaces the sessions with (name, folder) pairs.
    void setSessions(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        QList<Session> sessions;
        for (const auto& [name, folder] : list)
            sessions.append(make(QString::fromUtf8(name), QString::fromUtf8(folder)));
        model->setSessions(sessions);
    }
    const Session& named(const QString& name) const
    {
        for (const Session& s : model->sessions())
            if (s.name == name)
                return s;
        throw std::runtime_error("no such session");
    }
    QUuid idOf(const QString& name) const { return named(name).id; }
};
