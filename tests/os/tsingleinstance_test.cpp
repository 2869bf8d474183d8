/*
 * Tests TSingleInstance's lock when XDG_RUNTIME_DIR is unset. The lock then lives in a per-user
 * folder named "orvello-<uid>" under TMPDIR, which the fixture points at a temporary folder. A
 * second instance with the same name must see the first one's lock, and the folder must end up
 * with mode 0700 even if it already existed open to others. A symbolic link in place of the folder
 * or the lock, or a folder owned by another user, must give an empty LockPath, and no file may be
 * created through the link. SetUp saves both environment variables and TearDown restores them.
 */
#include "tsingleinstance.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Without a runtime folder the lock lives in the temporary folder (TMPDIR) of the test's own.
class NoRuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        m_tmp = qEnvironmentVariable("TMPDIR");
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", qPrintable(m_dir.path()), 1);
        // The expected lock folder, for example TMPDIR/orvello-1000 for uid 1000.
        m_folder = m_dir.path() + QStringLiteral("/orvello-%1").arg(getuid());
    }
    void TearDown() override {
        // Restored only when it was set and non-empty. Otherwise it stays unset after the test.
        if (!m_runtime.isEmpty()) setenv("XDG_RUNTIME_DIR", qPrintable(m_runtime), 1);
        if (m_tmp.isEmpty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", qPrintable(m_tmp), 1);
    }
    static mode_t modeOf(const QString& path) {
        struct stat info {};
        EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &info), 0);
        // lstat reads the entry itself rather than a link's target. Only the permission bits are
        // compared.
        return info.st_mode & 0777;
    }

    testsupport::TTempDir m_dir;
    QString m_runtime, m_tmp, m_folder;
};

TEST_F(NoRuntimeFolder, TheLockFolderIsMadePrivateAndTheLockHolds) {
    TSingleInstance first(QStringLiteral("orvelloplayer"));
    // first stays alive until the end of the test, so its lock is still held when second is
    // constructed.
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_EQ(first.LockPath(), m_folder + "/orvelloplayer.lock");
    EXPECT_EQ(modeOf(m_folder), 0700u);
    TSingleInstance second(QStringLiteral("orvelloplayer"));
    EXPECT_TRUE(second.AlreadyExists());
}

TEST_F(NoRuntimeFolder, AnOpenFolderOfOursIsClosedToOthers) {
    ASSERT_TRUE(QDir().mkpath(m_folder));
    // chmod is called explicitly because the mode mkpath gives depends on the umask.
    ASSERT_EQ(chmod(QFile::encodeName(m_folder).constData(), 0777), 0);
    TSingleInstance instance(QStringLiteral("orvelloplayer"));
    EXPECT_FALSE(instance.LockPath().isEmpty());
    EXPECT_EQ(modeOf(m_folder), 0700u);
}

// Someone else's link or file in the folder's place is never followed or used.
TEST_F(NoRuntimeFolder, ALinkInPlaceOfTheFolderOrTheLockIsNotFollowed) {
    const QString elsewhere = m_dir.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, m_folder));
    {
        TSingleInstance instance(QStringLiteral("orvelloplayer"));
        EXPECT_TRUE(instance.LockPath().isEmpty());
        // With no lock path there is nothing to hold, and AlreadyExists reports false.
        EXPECT_FALSE(instance.AlreadyExists());
    }
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/orvelloplayer.lock"));

    ASSERT_TRUE(QFile::remove(m_folder));
    ASSERT_TRUE(QDir().mkpath(m_folder));
    // A link with no target stands where the lock file belongs. Opening the lock through it would
    // create elsewhere/target.
    ASSERT_TRUE(QFile::link(elsewhere + "/target", m_folder + "/orvelloplayer.lock"));
    TSingleInstance instance(QStringLiteral("orvelloplayer"));
    EXPECT_FALSE(instance.AlreadyExists());
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/target")) << "the link was followed";
}

}  // namespace

namespace {

TEST_F(NoRuntimeFolder, AnotherUsersFolderIsRefused) {
    // Only root can give a folder to a different uid.
    if (getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_TRUE(QDir().mkpath(m_folder));
    ASSERT_EQ(chown(QFile::encodeName(m_folder).constData(), 65534, 65534), 0);
    TSingleInstance instance(QStringLiteral("orvelloplayer"));
    EXPECT_TRUE(instance.LockPath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/orvelloplayer.lock"));
}

}  // namespace
