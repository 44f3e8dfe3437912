/*
 * Runs the GoogleTest suite in a temporary home, set up before QCoreApplication exists and deleted
 * after the last test.
 */
#include "TestEnvironment.h"

#include "core/platform/CountText.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TestEnvironment::isolate();
    QCoreApplication app(argc, argv);
    installCountTexts();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(TestEnvironment::home()).removeRecursively();
    return result;
}
