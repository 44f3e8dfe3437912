#pragma once

#include "core/model/DataStores.h"
#include "core/platform/Defaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Stores in a fresh data folder, with their own settings and a spy on their notices.
class DataStoresFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    QString folder = dir.filePath("data");
    DataStores stores {(QDir().mkpath(folder), folder)};
    QSignalSpy notices {&stores, &DataStores::noticeRaised};
};
