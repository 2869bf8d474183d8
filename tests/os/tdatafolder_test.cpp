/*
 * Tests how the data folder is chosen and filled. FolderWritable probes whether a folder can be
 * written. DataFolderFor keeps a writable program folder and otherwise falls back to a folder
 * under XDG_DATA_HOME. ProvideSkins copies skin files from the program folder into the data folder
 * without overwriting files already there. Each test points XDG_DATA_HOME into a fresh temporary
 * folder and gets a program folder that holds an empty OrvelloSkins subfolder, so the results do
 * not depend on the user's environment.
 */
#include "tdatafolder.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved so TearDown can put it back. An empty value is treated as unset, so TearDown
        // restores it by unsetting.
        m_saved = qEnvironmentVariable("XDG_DATA_HOME");
        setenv("XDG_DATA_HOME", qPrintable(m_dir.file("data")), 1);
        // Folders are passed and returned with a trailing "/", so DataFolderFor's result can be
        // compared with this string as is.
        m_program = m_dir.file("program") + "/";
        QDir().mkpath(m_program + "OrvelloSkins");
    }
    void TearDown() override {
        if (m_saved.isEmpty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", qPrintable(m_saved), 1);
    }
    testsupport::TTempDir m_dir;
    QString m_saved, m_program;
};

TEST_F(DataFolder, AWritableProgramFolderKeepsItsFiles) {
    EXPECT_TRUE(FolderWritable(m_program));
    EXPECT_EQ(DataFolderFor(m_program), m_program);
    // The writability probe must remove its file. QDir::Hidden is included so that a dot-file left
    // behind would also be seen.
    EXPECT_TRUE(QDir(m_program).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "the probe file is gone";
}

// An installed copy: the program folder on a read-only file system (or, without the rights to
// mount one, a program folder that cannot be written because it is not there).
TEST_F(DataFolder, AProgramFolderThatCannotBeWrittenUsesTheUsersDataFolder) {
    QString readOnly = m_dir.file("readonly") + "/";
    QDir().mkpath(readOnly);
    // The bind mount and the read-only remount need root. The short-circuiting && skips both mount
    // calls for other users, and a failed bind skips the remount.
    const bool mounted =
        getuid() == 0 && mount(qPrintable(m_program), qPrintable(readOnly), nullptr, MS_BIND, nullptr) == 0
        && mount(nullptr, qPrintable(readOnly), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    // A folder that does not exist also fails the probe, so the same expectations hold without the
    // mount.
    if (!mounted) readOnly = m_dir.file("missing") + "/";
    EXPECT_FALSE(FolderWritable(readOnly));
    const QString data = DataFolderFor(readOnly);
    // The fallback is XDG_DATA_HOME plus "/orvello/". The next check expects it to be writable, so
    // it must exist once DataFolderFor returns.
    EXPECT_EQ(data, m_dir.file("data") + "/orvello/");
    EXPECT_TRUE(FolderWritable(data));
    // The bind mount is undone before the fixture's temporary folder goes away.
    if (mounted) umount(qPrintable(readOnly));
}

TEST_F(DataFolder, SkinsAreBroughtOverWithoutReplacingTheUsers) {
    const QString data = m_dir.file("data") + "/orvello/";
    QDir().mkpath(data + "OrvelloSkins");
    testsupport::WriteFile(m_program + "OrvelloSkins/default.skn", "built-in");
    testsupport::WriteFile(m_program + "OrvelloSkins/light.skn", "light");
    testsupport::WriteFile(data + "OrvelloSkins/light.skn", "the user's own");
    // default.skn exists only in the program folder and is copied. light.skn already exists in the
    // data folder and keeps the user's content.
    ProvideSkins(m_program, data, "OrvelloSkins");
    EXPECT_EQ(testsupport::ReadFile(data + "OrvelloSkins/default.skn"), "built-in");
    EXPECT_EQ(testsupport::ReadFile(data + "OrvelloSkins/light.skn"), "the user's own");
    // The two files are default.skn and light.skn. Any temporary file left over from copying would
    // raise this count.
    EXPECT_EQ(QDir(data + "OrvelloSkins").entryList(QDir::Files).size(), 2) << "no part files left";
    // The same folder: nothing to bring.
    ProvideSkins(m_program, m_program, "OrvelloSkins");
    EXPECT_EQ(QDir(m_program + "OrvelloSkins").entryList(QDir::Files).size(), 2);
}

}  // namespace
